// The log window and its user-interface thread. The main thread reaches the
// window only through window messages and the calls that act across threads,
// and never waits for the window to draw: log text is posted, and the window's
// thread appends and repaints at its own pace.
#include "ui/progress_window.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <cstdlib>
#include <string>

#include "program/run_state.h"
#include "resource.h"
#include "ui/window_look.h"
#include "util/run_log.h"
#include "util/text.h"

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
WNDPROC logEditPrevProc = nullptr;  // user-interface thread only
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
// Main thread only: text printed while the window is not ready yet (a hidden
// start makes the window only when it is first needed), handed over in order
// once it is.
std::string unsentLog;

// Appends the text in lParam, a heap copy the receiver frees, at the end of the
// log. Posted: a line costs the main thread no wait for the window's thread,
// which may be busy drawing; posted messages keep their order.
const UINT appendLogMessage = WM_APP + 1;
// Relabels the button "Ok". Posted behind the last text, so "Ok" shows only
// once the whole log is in the window.
const UINT finishLogMessage = WM_APP + 2;

// A download's progress: wParam the bytes received, lParam the length (both
// 64 bits wide here), a negative count hides it. Posted by the main thread at
// most ten times a second (the fetcher's pace).
const UINT downloadProgressMessage = WM_APP + 3;

// The log is drawn at most this often while text streams in: drawing the
// whole visible log for every line cost the machine more than the work the
// lines report. The text itself is in the control at once.
const UINT_PTR repaintTimer = 1;
const UINT repaintDelay = 100;  // ms
int repaintDue = 0;             // user-interface thread only

// Draws the text appended since the last drawing, scroll bars included.
void repaintLog(HWND edit)
{
    if (!repaintDue)
        return;
    repaintDue = 0;
    KillTimer(edit, repaintTimer);
    CallWindowProcA(logEditPrevProc, edit, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(edit, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
}

// Appends the posted text and every further one already waiting, with one
// selection and one insertion for all of them; the drawing waits for the timer.
void appendPostedText(HWND edit, LPARAM first)
{
    if (!repaintDue && SetTimer(edit, repaintTimer, repaintDelay, nullptr)) {
        CallWindowProcA(logEditPrevProc, edit, WM_SETREDRAW, FALSE, 0);
        repaintDue = 1;
    }
    char* owned = reinterpret_cast<char*>(first);
    std::string text = owned ? owned : "";
    free(owned);
    MSG next;
    while (PeekMessageA(&next, edit, appendLogMessage, appendLogMessage, PM_REMOVE)) {
        owned = reinterpret_cast<char*>(next.lParam);
        if (owned)
            text += owned;
        free(owned);
    }
    LRESULT length = CallWindowProcA(logEditPrevProc, edit, WM_GETTEXTLENGTH, 0, 0);
    CallWindowProcA(logEditPrevProc, edit, EM_SETSEL, static_cast<WPARAM>(length), length);
    CallWindowProcA(logEditPrevProc, edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

// The control is read-only; this also drops typed characters, line breaks and
// pastes before the control sees them, quietly: a log is not a place to type,
// and a beep for each key would only startle. Selection, scrolling and
// copying still work. The control takes Enter for itself (ES_WANTRETURN), so
// Enter pressed in the log reaches no button: with Cancel as the default
// button it would stop the run.
LRESULT CALLBACK logEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == appendLogMessage) {
        appendPostedText(window, lParam);
        return 0;
    }
    if (message == WM_TIMER && wParam == repaintTimer) {
        repaintLog(window);
        return 0;
    }
    bool controlDown = GetKeyState(VK_CONTROL) & 0x8000;
    bool lineBreak = message == WM_CHAR && (wParam == '\r' || wParam == '\n');
    bool refused = (!controlDown && message == WM_CHAR && wParam >= 32) || lineBreak || message == WM_PASTE;
    if (refused)
        return 0;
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
    // A fixed-pitch face that scales, at its size on a screen of 96 dots per inch.
    HDC screen = GetDC(edit);
    int height = MulDiv(9, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 96);
    if (screen)
        ReleaseDC(edit, screen);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(makeFont("Courier New", height, 0, 0, 0)), TRUE);
    SendMessageA(edit, EM_LIMITTEXT, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
    SetFocus(edit);
    cancelFlag.store(0, std::memory_order_relaxed);
    logEditPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&logEditProc)));
    if (showWanted.load())
        ShowWindow(dialog, SW_SHOW);
    logEdit.store(edit, std::memory_order_release);  // last: the window is ready
    if (readyEvent)
        SetEvent(readyEvent);
}

// User-interface thread only: the taskbar button's progress, where the
// system offers it; null where it does not, and the bar is then only in the
// window.
ITaskbarList3* taskbar = nullptr;
int taskbarTried = 0;
int comStarted = 0;

ITaskbarList3* taskbarButton()
{
    if (taskbarTried)
        return taskbar;
    taskbarTried = 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return nullptr;
    comStarted = 1;
    ITaskbarList3* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&list)))) {
        if (SUCCEEDED(list->HrInit()))
            taskbar = list;
        else
            list->Release();
    }
    return taskbar;
}

// A byte count as a user reads it: "512 KB", "12.3 MB".
void sizeText(char (&text)[32], long long bytes)
{
    char number[24];
    if (bytes < 1024 * 1024) {
        _i64toa_s((bytes + 1023) / 1024, number, ARRAYSIZE(number), 10);
        formatText(text, "%s KB", number);
        return;
    }
    long long tenths = bytes * 10 / (1024 * 1024);
    _i64toa_s(tenths / 10, number, ARRAYSIZE(number), 10);
    char fraction[] = {'.', static_cast<char>('0' + tenths % 10), '\0'};
    appendText(number, fraction);
    formatText(text, "%s MB", number);
}

// The text and bar below the log, made when a download first needs them
// (the bar's window class comes with the common controls, which a run without
// downloads never loads).
void makeDownloadControls(HWND dialog)
{
    if (GetDlgItem(dialog, IDC_DOWNLOAD_TEXT))
        return;
    RECT textBox = {7, 212, 160, 222}, barBox = {165, 212, 352, 221};
    MapDialogRect(dialog, &textBox);
    MapDialogRect(dialog, &barBox);
    HINSTANCE module = GetModuleHandleA(nullptr);
    HWND text = CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_LEFT | SS_NOPREFIX, textBox.left, textBox.top,
                                textBox.right - textBox.left, textBox.bottom - textBox.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_DOWNLOAD_TEXT)), module, nullptr);
    if (text)
        SendMessageA(text, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    loadCommonControls();
    CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, barBox.left, barBox.top, barBox.right - barBox.left,
                    barBox.bottom - barBox.top, dialog,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_DOWNLOAD_BAR)), module, nullptr);
}

void drawDownloadProgress(HWND dialog, long long received, long long length)
{
    ITaskbarList3* button = taskbarButton();
    if (received < 0) {
        ShowWindow(GetDlgItem(dialog, IDC_DOWNLOAD_TEXT), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, IDC_DOWNLOAD_BAR), SW_HIDE);
        if (button)
            button->SetProgressState(dialog, TBPF_NOPROGRESS);
        return;
    }
    makeDownloadControls(dialog);
    char got[32], of[32], line[96];
    sizeText(got, received);
    formatText(line, "Downloading: %s", got);
    if (length > 0) {
        sizeText(of, length);
        appendText(line, " of ");
        appendText(line, of);
    }
    HWND text = GetDlgItem(dialog, IDC_DOWNLOAD_TEXT);
    SetWindowTextA(text, line);
    ShowWindow(text, SW_SHOWNA);
    HWND bar = GetDlgItem(dialog, IDC_DOWNLOAD_BAR);
    if (length > 0) {
        // Thousandths, so lengths beyond what a 32-bit range holds draw alike.
        long long done = received >= length ? 1000 : received * 1000 / length;
        SendMessageA(bar, PBM_SETRANGE32, 0, 1000);
        SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
        ShowWindow(bar, SW_SHOWNA);
        if (button)
            button->SetProgressValue(dialog, static_cast<ULONGLONG>(done), 1000);
    } else {
        ShowWindow(bar, SW_HIDE);
        if (button)
            button->SetProgressState(dialog, TBPF_INDETERMINATE);
    }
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
    if (message == downloadProgressMessage) {
        drawDownloadProgress(dialog, static_cast<long long>(wParam), static_cast<long long>(lParam));
        return TRUE;
    }
    if (message == finishLogMessage) {
        repaintLog(GetDlgItem(dialog, IDC_LOG_TEXT));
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
    if (taskbar)
        taskbar->Release();
    taskbar = nullptr;
    if (comStarted)
        CoUninitialize();
    return 0;
}

// Hands the text printed so far to the window once it is ready; drops it once
// the user has closed the window, since nothing will show it any more.
void sendUnsentLog()
{
    HWND edit = logEdit.load(std::memory_order_acquire);
    if (!edit || unsentLog.empty())
        return;
    if (!IsWindow(edit)) {
        unsentLog.clear();
        return;
    }
    char* copy = duplicateString(unsentLog.c_str());
    if (copy && PostMessageA(edit, appendLogMessage, 0, reinterpret_cast<LPARAM>(copy)))
        unsentLog.clear();
    else
        free(copy);  // kept: the next line tries again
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
    sendUnsentLog();
}

}  // namespace

int startProgressWindow(HWND parent, int show)
{
    progressParent = parent;
    windowWanted = 1;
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

int logPrint(const char* format, const char* argument)
{
    char text[1024];
    formatText(text, format, argument);
    writeRunLog(text);  // the log file keeps what a hidden window never shows
    unsentLog += text;
    sendUnsentLog();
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

void revealProgressWindow()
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

void showDownloadProgress(long long received, long long length)
{
    HWND dialog = progressDialog.load(std::memory_order_acquire);
    if (dialog)
        PostMessageA(dialog, downloadProgressMessage, static_cast<WPARAM>(received), static_cast<LPARAM>(length));
}

int cancelRequested()
{
    return cancelFlag.load(std::memory_order_relaxed);
}

int finishProgressWindow()
{
    logPrint("\r\nPress Ok button to continue\r\n", nullptr);
    // A window still being made on a loaded machine is waited for: it shows
    // itself once made, and the user must get to read the log and press Ok.
    if (showWanted.load() && uiThread && readyEvent && !logEdit.load(std::memory_order_acquire)) {
        HANDLE waited[] = {readyEvent, uiThread};
        WaitForMultipleObjects(ARRAYSIZE(waited), waited, FALSE, INFINITE);
        sendUnsentLog();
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
