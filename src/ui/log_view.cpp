// The log view. The main thread posts its text, so a line costs it no wait for
// the window's thread, which may be busy drawing; the view draws what came at
// most ten times a second.
#include "ui/log_view.h"

#include <cstdlib>
#include <string>

#include "ui/window_look.h"
#include "util/text.h"

namespace {

// Appends the text in lParam, a heap copy the receiver frees, at the end of the
// log. Posted messages keep their order.
const UINT appendLogMessage = WM_APP + 1;

WNDPROC logEditPrevProc = nullptr;  // user-interface thread only

// Main thread only: text given while the view is not ready yet (a hidden
// start makes the window only when it is first needed), handed over in order
// once it is.
std::string unsentLog;

// The log is drawn at most this often while text streams in: drawing the
// whole visible log for every line cost the machine more than the work the
// lines report. The text itself is in the control at once.
const UINT_PTR repaintTimer = 1;
const UINT repaintDelay = 100;  // ms
int repaintDue = 0;             // user-interface thread only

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
        drawLogView(window);
        return 0;
    }
    bool controlDown = GetKeyState(VK_CONTROL) & 0x8000;
    bool lineBreak = message == WM_CHAR && (wParam == '\r' || wParam == '\n');
    bool refused = (!controlDown && message == WM_CHAR && wParam >= 32) || lineBreak || message == WM_PASTE;
    if (refused)
        return 0;
    return CallWindowProcA(logEditPrevProc, window, message, wParam, lParam);
}

}  // namespace

void makeLogView(HWND edit)
{
    // A fixed-pitch face that scales, at its size on a screen of 96 dots per inch.
    HDC screen = GetDC(edit);
    int height = MulDiv(9, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 96);
    if (screen)
        ReleaseDC(edit, screen);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(makeFont("Courier New", height, 0, 0, 0)), TRUE);
    SendMessageA(edit, EM_LIMITTEXT, 0, 0);
    logEditPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&logEditProc)));
}

void drawLogView(HWND edit)
{
    if (!repaintDue)
        return;
    repaintDue = 0;
    KillTimer(edit, repaintTimer);
    CallWindowProcA(logEditPrevProc, edit, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(edit, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
}

void appendToLogView(HWND edit, const char* text)
{
    if (text)
        unsentLog += text;
    if (!edit || unsentLog.empty())
        return;
    // Once the user has closed the window nothing will show the text any more.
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
