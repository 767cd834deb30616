// The message boxes of reportError, owned by the log window while it exists.
#include "ui/message_box.h"

#include "ui/progress_window.h"

// The boxes of reportError. The owner is taken afresh at every box: a log
// window the user has closed would keep the box from being shown at all.
int showErrorBox(const char* text, int fatal, int askRetry)
{
    HWND owner = dialogOwner();
    if (askRetry)
        return MessageBoxA(owner, text, "Pellido Error", MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
    MessageBoxA(owner, text, fatal ? "Pellido Fatal Error" : "Pellido Error", MB_OK | MB_ICONERROR);
    return 0;
}

void useMessageBoxes()
{
    setErrorDisplay(&showErrorBox);
}
