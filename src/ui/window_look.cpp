// Window placement, fonts and the common controls shared by the program's
// dialogs.
#include "ui/window_look.h"

#include <commctrl.h>

#include <atomic>

#include "util/text.h"

POINT centeredPosition(const RECT& window, int screenWidth, int screenHeight)
{
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    return POINT{(screenWidth - width) / 2, (screenHeight - height) / 3};
}

void centerWindow(HWND window)
{
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return;
    POINT at = centeredPosition(rect, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(window, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

HFONT makeFont(const char* face, int height, int bold, int italic, int underline)
{
    LOGFONTA font = {};
    font.lfHeight = height;
    font.lfWeight = bold ? 900 : FW_DONTCARE;
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfCharSet = ANSI_CHARSET;
    font.lfPitchAndFamily = FF_MODERN | DEFAULT_PITCH;
    copyText(font.lfFaceName, face);
    return CreateFontIndirectA(&font);
}

// The common controls are loaded when a window first needs them, not
// imported: an import loads them, and with them the display driver and the
// theme library, at every start, the login run's included, while only the
// selection's tooltips and a download's progress bar use them. From the system
// directory only, never from beside the program (a downloaded installer may
// sit among other downloads). Kept loaded: their windows live until the
// process ends.
void loadCommonControls()
{
    static std::atomic<int> tried{0};
    if (tried.exchange(1))
        return;
    HMODULE controls = LoadLibraryExA("comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!controls)
        return;
    using InitControls = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto initControls = reinterpret_cast<InitControls>(
        reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES};
    if (initControls)
        initControls(&classes);
}
