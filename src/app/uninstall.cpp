// The uninstallation: removals in a fixed order, then the hand-over of what
// the running program cannot remove itself to the command interpreter. Only
// what the program put into the installation directory goes: the directory
// may be one the user chose and filled with files of their own.
#include "app/uninstall.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/run_lock.h"
#include "app/self_install.h"
#include "catalogue/catalogue.h"
#include "program/install_files.h"
#include "program/install_paths.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "ui/uninstall_dialog.h"
#include "update/tool_paths.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/process.h"
#include "util/report.h"
#include "util/run_log.h"
#include "util/text.h"
#include "util/wide_files.h"

namespace {

const char* const uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido";
// The Startup shortcut of the login check: left behind, it would start a
// program that no longer exists at every login.
const char* const loginCheckShortcut = "Pellido Check for updates";
const char* const handOverFailed = "Failed to remove program directory";

// What the hand-over needs, settled before anything is removed, so that a
// directory the interpreter cannot be given loses nothing.
struct HandOver {
    char interpreter[MAX_PATH];
    char batchPath[MAX_PATH];
    char batchLine[8 * MAX_PATH];
    char commandLine[2 * MAX_PATH];
};

int prepareHandOver(HandOver& handOver)
{
    DWORD length = GetEnvironmentVariableA("comspec", handOver.interpreter, ARRAYSIZE(handOver.interpreter));
    char exeName[MAX_PATH];
    char batchName[MAX_PATH];
    return length > 0 && length < ARRAYSIZE(handOver.interpreter) && removableDirectory(installDir) &&
           isWritableDir(installDir) && removalBatchPath(handOver.batchPath, ARRAYSIZE(handOver.batchPath)) &&
           copyText(exeName, pathPart(updaterExePath, "name,type")) &&
           copyText(batchName, pathPart(handOver.batchPath, "name,type")) &&
           removalBatchLine(installDir, exeName, batchName, handOver.batchLine, ARRAYSIZE(handOver.batchLine)) &&
           interpreterCommandTail(handOver.batchPath, handOver.commandLine, ARRAYSIZE(handOver.commandLine));
}

// The directories of the tools the markers record as installed, read before
// the settings go. A tool the catalogue no longer lists cannot be found.
std::vector<std::string> installedToolDirs()
{
    std::vector<std::string> dirs;
    for (const ProgramEntry* entry = programList.head; entry; entry = entry->next) {
        char toolDir[MAX_PATH];
        char programPath[MAX_PATH];
        if (readSetting(installedMarkerName(entry->name)) &&
            makeToolPaths(installDir, entry->destination, entry->menu, toolDir, programPath, MAX_PATH))
            dirs.push_back(toolDir);
    }
    return dirs;
}

// Removes the tools' directories and the program's own files and folders (a
// staged update an earlier run left behind, a catalogue on its way in, a
// download, a self-update's copies, the log), all but the running
// executable and the batch file, which the interpreter removes.
void removeProgramFiles(const std::vector<std::string>& toolDirs)
{
    for (const std::string& dir : toolDirs)
        if (fileExists(dir.c_str()))
            removeTree(dir.c_str());  // reports what stays
    // The log file is written to the end of the run: closed before it goes.
    closeRunLog();
    for (size_t i = 0; i < installFileCount; ++i) {
        const InstallFileEntry& entry = installFiles[i];
        char path[MAX_PATH];
        if (!installFilePath(path, installDir, entry.file))
            continue;
        if (entry.removal == Removal::treeRemoved) {
            if (appendText(path, "\\") && fileExists(path))
                removeTree(path);
        } else if (entry.removal == Removal::deleted) {
            // Copies an earlier version made from a read-only source may be read-only.
            if (clearReadOnly(path))
                DeleteFileA(path);
        }
    }
    // Goes here when this run was started from elsewhere; the running one is
    // the interpreter's.
    DeleteFileA(updaterExePath);
}

// Whether anything is in `directory` besides what the interpreter removes
// and what goes when this process ends.
int holdsOtherEntries(const char* directory)
{
    std::wstring pattern = widened(directory) + L"*";
    std::vector<std::wstring> left;
    for (size_t i = 0; i < installFileCount; ++i)
        if (installFiles[i].removal == Removal::handedOver || installFiles[i].removal == Removal::byItself)
            left.push_back(widened(installFiles[i].name));
    WIN32_FIND_DATAW found;
    HANDLE listing = pattern.size() > 1 ? FindFirstFileW(pattern.c_str(), &found) : INVALID_HANDLE_VALUE;
    if (listing == INVALID_HANDLE_VALUE)
        return pattern.size() <= 1;
    int other = 0;
    do {
        const wchar_t* name = found.cFileName;
        other = wcscmp(name, L".") != 0 && wcscmp(name, L"..") != 0;
        for (const std::wstring& kept : left)
            other = other && _wcsicmp(name, kept.c_str()) != 0;
    } while (!other && FindNextFileW(listing, &found));
    FindClose(listing);
    return other;
}

// Starts the interpreter with the environment and the inheritable handles of
// this process, in the system directory: a current directory inside the
// installation directory would keep it from being removed. Does not wait.
// Non-zero when started.
int startInterpreter(HandOver& handOver)
{
    char systemDir[MAX_PATH];
    UINT length = GetSystemDirectoryA(systemDir, ARRAYSIZE(systemDir));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // No console window: the removal has nothing to show.
    if (!CreateProcessA(handOver.interpreter, handOver.commandLine, nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, length > 0 && length < ARRAYSIZE(systemDir) ? systemDir : nullptr, &startup, &process))
        return 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

// The interpreter's reading of `path` inside double quotes of a batch line:
// the file is read in the OEM code page, and "%%" stands for "%". 1 with the
// text when it reads back as `path` exactly.
int batchText(const char* path, char* text, size_t size)
{
    wchar_t wide[MAX_PATH];
    wchar_t readBack[MAX_PATH];
    char oem[2 * MAX_PATH];
    BOOL lossy = FALSE;
    if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, ARRAYSIZE(wide)) ||
        !WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, -1, oem, sizeof oem, nullptr, &lossy) ||
        lossy || !MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, oem, -1, readBack, ARRAYSIZE(readBack)) ||
        wcscmp(readBack, wide) != 0)
        return 0;
    size_t used = 0;
    for (const char* c = oem; *c; ++c) {
        if (used + 3 > size)
            return 0;
        if (*c == '%')
            text[used++] = '%';
        text[used++] = *c;
    }
    text[used] = '\0';
    return 1;
}

}  // namespace

void removeSettingsAndShortcuts()
{
    // A tool's Startup and Quick Launch shortcuts go with an installed tool
    // whatever its flags, which the selection or the catalogue may have
    // turned off; another tool's go when its flags say it has them. The
    // markers are read before the settings go.
    for (ProgramEntry* entry = programList.head; entry; entry = entry->next) {
        int installed = readSetting(installedMarkerName(entry->name)) != nullptr;
        if (installed || entry->autostart)
            deleteShortcut(ShortcutKind::AutoStart, entry->name);
        if (installed || entry->quicklaunch)
            deleteShortcut(ShortcutKind::QuickLaunch, entry->name);
    }
    deleteShortcut(ShortcutKind::AutoStart, loginCheckShortcut);
    if (deleteSettingsTree() != 0)
        reportError("Failed to remove program registry settings", nullptr, 0, 0);
    removeStartMenuFolder(nullptr);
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
    const char* directory = pathPart(cataloguePath, "drive,dir");
    return directory[0] && installFilePath(path, size, directory, InstallFile::removalBatch);
}

int interpreterPathText(const char* directory, const char* name, char* text, size_t size)
{
    // The directory as it is, else its short form: the names are the program's own.
    char shortDir[MAX_PATH];
    DWORD length = GetShortPathNameA(directory, shortDir, ARRAYSIZE(shortDir));
    const char* forms[] = {directory, length > 0 && length < ARRAYSIZE(shortDir) ? shortDir : nullptr};
    for (const char* form : forms) {
        char path[MAX_PATH];
        if (form && copyText(path, form) && appendText(path, name) && batchText(path, text, size))
            return 1;
    }
    return 0;
}

int removalBatchLine(const char* directory, const char* exeName, const char* batchName, char* line, size_t size)
{
    char dirText[2 * MAX_PATH];
    char exeText[2 * MAX_PATH];
    char batchText[2 * MAX_PATH];
    // The executable is deleted in a loop: the system may not have released
    // the image of the program that just ended (or another run of it is still
    // ending) when the interpreter gets there, and a single attempt would
    // leave it and the directory without a word. Twenty attempts at most, a
    // second apart on Windows (ping is the interpreter's only pause that needs
    // no keyboard). A loop needs labels, so the file has several lines; the
    // last one is read whole before it runs: the batch file deletes itself
    // and then the directory, which goes only when nothing else is left in it.
    if (!interpreterPathText(directory, "", dirText, sizeof dirText) ||
        !interpreterPathText(directory, exeName, exeText, sizeof exeText) ||
        !interpreterPathText(directory, batchName, batchText, sizeof batchText))
        return 0;
    std::string exe = std::string("\"") + exeText + "\"";
    std::string text = "@echo off\nset /a pellidoTries=0\n:retry\ndel /f /q " + exe + " 2>nul\nif not exist " + exe +
                       " goto removed\nset /a pellidoTries+=1\nif %pellidoTries% geq 20 goto removed\n"
                       "ping -n 2 127.0.0.1 >nul\ngoto retry\n:removed\ndel /f /q \"" + batchText +
                       "\" & rmdir \"" + dirText + "\"\n";
    return copyText(line, size, text.c_str());
}

int writeRemovalBatch(const char* batchPath, const char* line)
{
    FILE* file = fopen(batchPath, "w");  // text mode: the line ends in CR LF
    if (!file)
        return 0;
    int written = fputs(line, file) >= 0;
    return fclose(file) == 0 && written;
}

UninstallOutcome uninstallAll(int quiet)
{
    HandOver handOver;
    if (!prepareHandOver(handOver)) {
        reportError(handOverFailed, nullptr, 0, 0);
        return UninstallOutcome::Failed;
    }
    if (!quiet && !confirmUninstall())
        return UninstallOutcome::Cancelled;
    std::vector<std::string> toolDirs = installedToolDirs();
    removeSettingsAndShortcuts();

    // The batch file first: the listing below then finds only what the
    // interpreter removes, and whatever else stays is the user's to know.
    int written = writeRemovalBatch(handOver.batchPath, handOver.batchLine);
    removeProgramFiles(toolDirs);
    if (holdsOtherEntries(installDir))
        reportError("The installation directory was kept, since it holds files that Pellido did not "
                    "install or could not remove:\n%s", installDir, 0, 0);
    if (written && startInterpreter(handOver))
        return UninstallOutcome::HandedOver;
    reportError(handOverFailed, nullptr, 0, 0);
    return UninstallOutcome::Failed;
}
