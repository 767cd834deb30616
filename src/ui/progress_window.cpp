// The log window and its user-interface thread. The main thread reaches the
// window only through window messages and the calls that act across threads.
#include "ui/progress_window.h"

#include "resource.h"
#include "ui/message_box.h"
#include "util/text.h"

std::atomic<HWND> ownerWindow{nullptr};
int silentStart = 0;

namespace {

HWND progressParent = nullptr;
HANDLE uiThread = nullptr;
// Stored by the user-interface thread before logEdit; logEdit's release store
// and the main thread's acquire load order them.
std::atomic<HWND> progressDialog{nullptr};
std::atomic<HWND> logEdit{nullptr};
WNDPROC logEditPrevProc = nullptr;  // user-interface thread only
std::atomic<int> cancelFlag{0};

// Appends the text (lParam) at the end of the log. The main thread sends it as
// one message, so a line costs one wait for the user-interface thread instead
// of one for each of the edit control's own messages.
const UINT appendLogMessage = WM_APP + 1;

// Refuses typed printable characters and pastes, so the log stays as the
// program wrote it; selection, scrolling and copying still work.
LRESULT CALLBACK logEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == appendLogMessage) {
        LRESULT length = CallWindowProcA(logEditPrevProc, window, WM_GETTEXTLENGTH, 0, 0);
        CallWindowProcA(logEditPrevProc, window, EM_SETSEL, static_cast<WPARAM>(length), length);
        CallWindowProcA(logEditPrevProc, window, EM_REPLACESEL, FALSE, lParam);
        return 0;
    }
    bool controlDown = GetKeyState(VK_CONTROL) & 0x8000;
    bool refused = (!controlDown && message == WM_CHAR && wParam >= 32) || message == WM_PASTE;
    if (refused) {
        MessageBeep(1);
        return 1;
    }
    return CallWindowProcA(logEditPrevProc, window, message, wParam, lParam);
}

void initialiseDialog(HWND dialog)
{
    HMODULE module = GetModuleHandleA(nullptr);
    // The class icon is shared by the program's later dialogs too.
    SetClassLongPtrA(dialog, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(LoadIconA(module, MAKEINTRESOURCEA(IDI_PROGRAM))));
    centerWindow(dialog);
    progressDialog.store(dialog, std::memory_order_relaxed);
    ownerWindow.store(dialog, std::memory_order_release);

    HWND edit = GetDlgItem(dialog, IDC_LOG_TEXT);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(makeFont("Courier", 9, 0, 0, 0)), TRUE);
    SendMessageA(edit, EM_LIMITTEXT, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
    SetFocus(edit);
    cancelFlag.store(0, std::memory_order_relaxed);
    logEditPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&logEditProc)));
    logEdit.store(edit, std::memory_order_release);  // last: the window is ready
}

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        initialiseDialog(dialog);
        return FALSE;  // the focus is already on the log
    }
    // The button, Escape and the close box all arrive as IDCANCEL; the message
    // loop sees the flag and destroys the window.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        cancelFlag.store(1, std::memory_order_relaxed);
        return TRUE;
    }
    return FALSE;
}

DWORD WINAPI progressThread(void*)
{
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS),
                                     progressParent, &progressDialogProc, 0);
    MSG message;
    while (!cancelFlag.load(std::memory_order_relaxed) && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!dialog || !IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (dialog)
        DestroyWindow(dialog);
    return 0;
}

// The edit control while it still exists; null once the user closed the window.
HWND liveLogEdit()
{
    HWND edit = logEdit.load(std::memory_order_acquire);
    return edit && IsWindow(edit) ? edit : nullptr;
}

}  // namespace

int startProgressWindow(HWND parent, int show)
{
    progressParent = parent;
    uiThread = CreateThread(nullptr, 0, &progressThread, nullptr, 0, nullptr);
    if (!uiThread)
        return 1;
    for (int tries = 0; !logEdit.load(std::memory_order_acquire) && tries < 100; ++tries)
        Sleep(50);
    HWND dialog = progressDialog.load(std::memory_order_relaxed);
    if (show && dialog)
        ShowWindow(dialog, SW_SHOW);
    return 1;
}

int logPrint(const char* format, const char* argument)
{
    HWND edit = liveLogEdit();
    if (!edit)
        return 1;
    char text[1024];
    formatText(text, format, argument);
    SendMessageA(edit, appendLogMessage, 0, reinterpret_cast<LPARAM>(text));
    return 1;
}

HWND dialogOwner()
{
    HWND owner = ownerWindow.load(std::memory_order_acquire);
    return owner && IsWindow(owner) ? owner : nullptr;
}

void revealProgressWindow()
{
    if (!silentStart)
        return;
    HWND owner = ownerWindow.load(std::memory_order_acquire);
    if (owner)
        ShowWindow(owner, SW_SHOW);
    silentStart = 0;
}

int cancelRequested()
{
    return cancelFlag.load(std::memory_order_relaxed);
}

int finishProgressWindow()
{
    logPrint("\r\nPress Ok button to continue\r\n", nullptr);
    HWND dialog = progressDialog.load(std::memory_order_acquire);
    if (dialog && IsWindowVisible(dialog)) {
        SetDlgItemTextA(dialog, IDCANCEL, "Ok");
        if (uiThread)
            WaitForSingleObject(uiThread, INFINITE);
    }
    if (uiThread) {
        CloseHandle(uiThread);
        uiThread = nullptr;
    }
    return 1;
}
