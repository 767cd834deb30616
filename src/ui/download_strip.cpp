// The download strip. Its controls are made when a download first needs them
// (the bar's window class comes with the common controls, which a run without
// downloads never loads).
#include "ui/download_strip.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <cstdlib>

#include "resource.h"
#include "ui/window_look.h"
#include "util/text.h"

namespace {

// A download's progress: wParam the bytes received, lParam the length (both
// 64 bits wide here), a negative count hides it. Posted by the main thread at
// most ten times a second (the fetcher's pace).
const UINT downloadProgressMessage = WM_APP + 3;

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

// The text and bar below the log.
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

}  // namespace

void postDownloadProgress(HWND dialog, long long received, long long length)
{
    if (dialog)
        PostMessageA(dialog, downloadProgressMessage, static_cast<WPARAM>(received), static_cast<LPARAM>(length));
}

int takeDownloadProgress(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != downloadProgressMessage)
        return 0;
    drawDownloadProgress(dialog, static_cast<long long>(wParam), static_cast<long long>(lParam));
    return 1;
}

void endDownloadStrip()
{
    if (taskbar)
        taskbar->Release();
    taskbar = nullptr;
    if (comStarted)
        CoUninitialize();
    comStarted = 0;
}
