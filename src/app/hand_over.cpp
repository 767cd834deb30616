// The hand-over to the command interpreter: a batch file that deletes the
// executable once its process has ended, then itself, then the installation
// directory when nothing else is left in it.
#include "app/hand_over.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "app/self_install.h"
#include "program/install_files.h"
#include "program/run_state.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/process.h"
#include "util/text.h"

namespace {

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
