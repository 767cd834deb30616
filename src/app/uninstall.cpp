// The uninstallation: removals in a fixed order, then the hand-over of the
// installation directory to the command interpreter.
#include "app/uninstall.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/install_paths.h"
#include "app/run_lock.h"
#include "catalogue/catalogue.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "ui/uninstall_dialog.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/text.h"

namespace {

const char* const uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido";
// The Startup shortcut of the login check: left behind, it would start a
// program that no longer exists at every login.
const char* const loginCheckShortcut = "Pellido Check for updates";

// Starts the interpreter with the environment, the current directory and the
// inheritable handles of this process; does not wait. Non-zero when started.
int startInterpreter(const char* interpreter, char* commandLine)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(interpreter, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

}  // namespace

void removeSettingsAndShortcuts()
{
    if (deleteSettingsTree() != 0)
        reportError("Failed to remove program registry settings", nullptr, 0, 0);
    removeStartMenuFolder(nullptr);
    // The flags say which shortcuts the tools have: those found at load,
    // unless the catalogue overrode them.
    for (ProgramEntry* entry = programList.head; entry; entry = entry->next) {
        if (entry->autostart)
            deleteShortcut("AutoStart", entry->name);
        if (entry->quicklaunch)
            deleteShortcut("QuickLaunch", entry->name);
    }
    deleteShortcut("AutoStart", loginCheckShortcut);
    deleteSettingsTree(uninstallKey);
}

int removableDirectory(const char* directory)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(directory, ARRAYSIZE(full), full, nullptr);
    if (!directory[0] || length == 0 || length >= ARRAYSIZE(full))
        return 0;
    // The root: "X:\" or "\\server\share\"; anything else is no place to install.
    const char* rest = nullptr;
    if (isalpha(static_cast<unsigned char>(full[0])) && full[1] == ':' && full[2] == '\\') {
        rest = full + 3;
    } else if (full[0] == '\\' && full[1] == '\\') {
        const char* share = strchr(full + 2, '\\');
        const char* below = share ? strchr(share + 1, '\\') : nullptr;
        rest = below ? below + 1 : "";
    } else {
        return 0;
    }
    // Something other than separators must follow the root.
    return rest[strspn(rest, "\\/")] != '\0';
}

int removalBatchPath(char* path, size_t size)
{
    const char* withoutExtension = pathPart(cataloguePath, "drive,dir,name");
    return withoutExtension[0] && copyText(path, size, withoutExtension) && appendText(path, size, ".bat");
}

int writeRemovalBatch(const char* batchPath, const char* directory)
{
    // The interpreter expands "%" in a batch line, so a directory name holding
    // one would name some other directory unless each is doubled.
    char escaped[2 * MAX_PATH];
    size_t used = 0;
    for (const char* c = directory; *c; ++c) {
        if (used + 3 > sizeof escaped)
            return 0;
        if (*c == '%')
            escaped[used++] = '%';
        escaped[used++] = *c;
    }
    escaped[used] = '\0';

    FILE* file = fopen(batchPath, "w");  // text mode: the line ends in CR LF
    if (!file)
        return 0;
    int written = fprintf(file, "rmdir /s /q \"%s\"\n", escaped) > 0;
    return fclose(file) == 0 && written;
}

int interpreterCommandLine(const char* batchPath, char* commandLine, size_t size)
{
    char shortPath[MAX_PATH];
    DWORD length = GetShortPathNameA(batchPath, shortPath, ARRAYSIZE(shortPath));
    if (length > 0 && length < ARRAYSIZE(shortPath) && !strchr(shortPath, ' '))
        return formatText(commandLine, size, " /c %s", shortPath);
    // Unquoted, a blank would end the path early.
    return formatText(commandLine, size, " /c \"%s\"", batchPath);
}

void uninstallAll()
{
    // No other run may work in the directory while it is being removed. A run
    // that already holds the lock takes it again at once; giving up the wait
    // counts as Cancel.
    if (!takeRunLock() || !confirmUninstall())
        exit(1);
    removeSettingsAndShortcuts();

    char batchPath[MAX_PATH];
    char commandLine[MAX_PATH + 8];
    char interpreter[MAX_PATH];
    DWORD interpreterLength = GetEnvironmentVariableA("comspec", interpreter, ARRAYSIZE(interpreter));
    bool ready = removableDirectory(installDir) && removalBatchPath(batchPath, ARRAYSIZE(batchPath)) &&
                 writeRemovalBatch(batchPath, installDir) &&
                 interpreterCommandLine(batchPath, commandLine, ARRAYSIZE(commandLine)) &&
                 interpreterLength > 0 && interpreterLength < ARRAYSIZE(interpreter);
    // The interpreter cannot delete the running executable, so this process
    // ends at once: no closing line, no exit handlers.
    if (ready && startInterpreter(interpreter, commandLine))
        _exit(0);
    reportError("Failed to remove program directory", nullptr, 0, 0);
}
