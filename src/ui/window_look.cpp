// Window placement and fonts shared by the program's dialogs.
#include "ui/window_look.h"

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
