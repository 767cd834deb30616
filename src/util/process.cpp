// Process start helpers.
#include "util/process.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "util/text.h"

int runElevated(const char* program, const char* parameters)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.lpVerb = "runas";
    info.lpFile = program;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    // No process handle is requested in fMask, so none comes back to be closed or waited on.
    return ShellExecuteExA(&info);
}

unsigned long runCommand(const char* commandLine, int show)
{
    // CreateProcessA may write into the command line, so it gets a copy.
    std::vector<char> command(commandLine, commandLine + strlen(commandLine) + 1);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Without this flag the new process's wShowWindow would be ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show ? SW_SHOW : SW_HIDE);
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    PROCESS_INFORMATION process = {};

    if (!CreateProcessA(nullptr, command.data(), &security, &security, FALSE,
                        NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process))
        return GetLastError();
    // Closing both handles leaves the new process running; keeping them would leak two handles per
    // call.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

int interpreterCommandTail(const char* file, char* tail, size_t size)
{
    // One "%" cannot form a pair, so "50%.bat" passes while "%a%.bat" returns 0.
    const char* percent = strchr(file, '%');
    if (percent && strchr(percent + 1, '%'))
        return 0;
    // For a&b.bat the tail ends in ""a&b.bat""; /s strips the outer pair, and the inner pair keeps
    // "&" from splitting the command.
    return formatText(tail, size, " /d /v:off /s /c \"\"%s\"\"", file);
}
