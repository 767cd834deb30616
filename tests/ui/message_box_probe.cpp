// Test probe: shows one message box through reportError and exits with 10 plus
// its result. A fatal report returns too (the entry point ends the run), so a
// fatal box that ended the process itself would stand apart.
// Usage: message_box_probe.exe error|fatal|question|both [with-window [cancel]]
// "cancel" waits until the user has closed the log window before the box, as
// an error after Cancel in the middle of a tool comes.
#include <windows.h>

#include <cstring>

#include "support/ui_driver.h"
#include "ui/message_box.h"
#include "ui/progress_window.h"
#include "util/log.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandTail, int)
{
    useMessageBoxes();
    if (strstr(commandTail, "with-window"))
        startProgressWindow(nullptr, 1);
    if (strstr(commandTail, "cancel")) {
        HWND log = ownerWindow.load();
        waitUntil([&] { return cancelRequested() && !IsWindow(log); });
    }
    int fatal = strstr(commandTail, "fatal") || strstr(commandTail, "both");
    int askRetry = strstr(commandTail, "question") || strstr(commandTail, "both");
    int result = reportError(askRetry ? "File: \"%s\" is locked.\nPlease terminate the program if it is running"
                                      : "Failed to get: %s",
                             "C:\\Zorvatek\\tool.exe", fatal, askRetry);
    return 10 + result;
}
