// Test probe standing in for the command interpreter: appends the command line
// it was started with and how its window was to be shown ("hidden", "shown"
// or "default") as one line to the file named by PELLIDO_RECORD.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const char* show = !(startup.dwFlags & STARTF_USESHOWWINDOW) ? "default"
                       : startup.wShowWindow == SW_HIDE         ? "hidden"
                                                                 : "shown";
    const char* record = getenv("PELLIDO_RECORD");
    FILE* file = record ? fopen(record, "ab") : nullptr;
    if (!file)
        return 1;
    fprintf(file, "%s|%s\n", GetCommandLineA(), show);
    fclose(file);
    return 0;
}
