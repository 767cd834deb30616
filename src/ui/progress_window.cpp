// The log window and its user-interface thread. The main thread reaches the
// window only through window messages and the calls that act across threads,
// and never waits for the window to draw: log text is posted, and the window's
// thread appends and repaints at its own pace. The log view
// (ui/log_view.h) and the download strip (ui/download_strip.h) are the
// window's two parts; this file makes the window, runs its thread and is the
// log channel's display (util/log.h).
#include "ui/progress_window.h"

#include <cstdlib>

#include "program/run_state.h"
#include "resource.h"
#include "ui/download_strip.h"
#include "ui/log_view.h"
#include "ui/window_look.h"
#include "util/log.h"

std::atomic<HWND> ownerWindow{nullptr};

namespace {

HWND progressParent = nullptr;
HANDLE uiThread = nullptr;
// Set by the user-interface thread once logEdit is published.
HANDLE readyEvent = nullptr;
// Stored by the user-interface thread before logEdit; logEdit's release store
// and the main thread's acquire load order them.
std::atomic<HWND> progressDialog{nullptr};
std::atomic<HWND> logEdit{nullptr};
std::atomic<int> cancelFlag{0};
// Set by the main thread when the process is about to end: the window's thread
// leaves its loop, destroys the window and ends first.
std::atomic<int> endWanted{0};
// Set by the main thread once the window is to be seen: a window that is made
// only after the main thread stopped waiting for it (a loaded machine) shows
// itself as soon as it is there, instead of staying hidden for the whole run.
std::atomic<int> showWanted{0};

// Main thread only. windowWanted: startProgressWindow was called, so message
// boxes are owned by the log. windowWaited: the one wait for the window is over
// (a window that never came is not waited for again).
int windowWanted = 0;
int windowWaited = 0;

// Relabels the button "Ok". Posted behind the last text, so "Ok" shows only
// once the whole log is in the window.
const UINT finishLogMessage = WM_APP + 2;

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
    makeLogView(edit);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
    SetFocus(edit);
    cancelFlag.store(0, std::memory_order_relaxed);
    if (showWanted.load())
        ShowWindow(dialog, SW_SHOW);
    logEdit.store(edit, std::memory_order_release);  // last: the window is ready
    if (readyEvent)
        SetEvent(readyEvent);
}

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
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
    // A read-only edit asks for the colours of a static text; the log keeps
    // the look of a page.
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_LOG_TEXT)) {
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    }
    if (takeDownloadProgress(dialog, message, wParam, lParam))
        return TRUE;
    if (message == finishLogMessage) {
        drawLogView(GetDlgItem(dialog, IDC_LOG_TEXT));
        SetDlgItemTextA(dialog, IDCANCEL, "Ok");
        return TRUE;
    }
    return FALSE;
}

DWORD WINAPI progressThread(void*)
{
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS),
                                     progressParent, &progressDialogProc, 0);
    if (!dialog)
        return 0;  // the run goes on without a log; its end tells whoever waits
    MSG message;
    while (!cancelFlag.load(std::memory_order_relaxed) && !endWanted.load() &&
           GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    DestroyWindow(dialog);
    endDownloadStrip();
    return 0;
}

// Starts the user-interface thread and waits until its window is ready: once
// per run, at most 5 seconds, ended at once by the ready signal (or by the
// thread's end). Without a thread or a window the run goes on without a log.
void makeWindowReady()
{
    if (windowWaited)
        return;
    windowWaited = 1;
    readyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    uiThread = CreateThread(nullptr, 0, &progressThread, nullptr, 0, nullptr);
    if (!uiThread)
        return;
    // Whichever way the process ends (a fatal report's exit too), the
    // thread ends first.
    atexit(&closeProgressWindow);
    if (readyEvent) {
        HANDLE waited[] = {readyEvent, uiThread};
        WaitForMultipleObjects(ARRAYSIZE(waited), waited, FALSE, 5000);
    } else {
        for (int tries = 0; !logEdit.load(std::memory_order_acquire) && tries < 100; ++tries)
            Sleep(50);
    }
    appendToLogView(logEdit.load(std::memory_order_acquire), nullptr);
}

// The log channel's display (util/log.h), installed when the window starts.
void showLogText(const char* text)
{
    appendToLogView(logEdit.load(std::memory_order_acquire), text);
}

void revealWindow()
{
    if (!silentStart)
        return;
    showWanted.store(1);
    if (windowWanted)
        makeWindowReady();
    HWND owner = ownerWindow.load(std::memory_order_acquire);
    if (owner)
        ShowWindow(owner, SW_SHOW);
    silentStart = 0;
}

void showDownload(long long received, long long length)
{
    postDownloadProgress(progressDialog.load(std::memory_order_acquire), received, length);
}

int cancelPressed()
{
    return cancelFlag.load(std::memory_order_relaxed);
}

const LogDisplay windowDisplay = {&showLogText, &revealWindow, &showDownload, &cancelPressed};

}  // namespace

int startProgressWindow(HWND parent, int show)
{
    progressParent = parent;
    windowWanted = 1;
    setLogDisplay(&windowDisplay);
    // A hidden window is made when something first needs it: a login run
    // with nothing to do then makes no window at all.
    if (!show)
        return 1;
    showWanted.store(1);
    makeWindowReady();
    HWND dialog = progressDialog.load(std::memory_order_acquire);
    if (dialog)
        ShowWindow(dialog, SW_SHOW);
    return 1;
}

HWND dialogOwner()
{
    // A box owned by the log stays with it; a hidden start makes its window now.
    if (windowWanted)
        makeWindowReady();
    HWND owner = ownerWindow.load(std::memory_order_acquire);
    return owner && IsWindow(owner) ? owner : nullptr;
}

int finishProgressWindow()
{
    logPrint("\r\nPress Ok button to continue\r\n", nullptr);
    // A window still being made on a loaded machine is waited for: it shows
    // itself once made, and the user must get to read the log and press Ok.
    if (showWanted.load() && uiThread && readyEvent && !logEdit.load(std::memory_order_acquire)) {
        HANDLE waited[] = {readyEvent, uiThread};
        WaitForMultipleObjects(ARRAYSIZE(waited), waited, FALSE, INFINITE);
        appendToLogView(logEdit.load(std::memory_order_acquire), nullptr);
    }
    HWND dialog = progressDialog.load(std::memory_order_acquire);
    if (dialog && showWanted.load() && IsWindow(dialog) && !IsWindowVisible(dialog))
        ShowWindow(dialog, SW_SHOW);
    if (dialog && IsWindowVisible(dialog)) {
        if (uiThread && PostMessageA(dialog, finishLogMessage, 0, 0))
            WaitForSingleObject(uiThread, INFINITE);
    }
    closeProgressWindow();
    return 1;
}

// Ends the window's thread before the process ends. A process that ends with a
// thread still inside the window system unloads the system's libraries under
// it: under load that now and then turned a finished run's exit code into -1
// (a hidden log, whose thread a closing message box had made, was never
// ended). Bounded: a thread that does not end in time is left to the end of
// the process, as before.
void closeProgressWindow()
{
    if (!uiThread)
        return;
    endWanted.store(1);
    // Wakes the loop, which then sees the flag; a thread still making its
    // window sees it once it gets there.
    HWND dialog = progressDialog.load(std::memory_order_acquire);
    if (dialog)
        PostMessageA(dialog, WM_NULL, 0, 0);
    WaitForSingleObject(uiThread, 10000);
    CloseHandle(uiThread);
    uiThread = nullptr;
}
