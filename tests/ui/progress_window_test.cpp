// The log window driven from outside its thread, as a user would drive it.
// Each case runs in a process of its own: the window exists once per process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "program/run_state.h"
#include "resource.h"
#include "support/ui_driver.h"
#include "ui/progress_window.h"
#include "util/log.h"

namespace {

HWND logText() { return GetDlgItem(ownerWindow.load(), IDC_LOG_TEXT); }
std::string logContent() { return windowText(logText()); }

// Log text reaches the window shortly after logPrint returns, in order.
bool logShows(const std::string& text)
{
    return waitUntil([&] { return logContent() == text; });
}

// The window that has the keyboard focus in the log's thread: where the system
// delivers the keys a user presses.
HWND keyboardFocus()
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(ownerWindow.load(), nullptr);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Posts a new caret position to the log and waits until the log shows it:
// posted input is handled in order, so everything posted before it, and what
// the window's thread made of that, has been handled too.
bool inputSettles()
{
    static WPARAM mark = 0;
    mark = mark % 5 + 1;  // differs from the last mark, so the wait sees this one
    PostMessageA(logText(), EM_SETSEL, mark, static_cast<LPARAM>(mark));
    return waitUntil([&] {
        DWORD start = 0, end = 0;
        SendMessageA(logText(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return start == mark && end == mark;
    });
}

void postAndSettle(UINT message, WPARAM wParam, LPARAM lParam = 0)
{
    PostMessageA(logText(), message, wParam, lParam);
    inputSettles();
}

void putOnClipboard(const char* text)
{
    OpenClipboard(nullptr);
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    memcpy(GlobalLock(memory), text, strlen(text) + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}

std::string clipboardText()
{
    std::string text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
}

}  // namespace

TEST(ProgressWindow, AppearsAndAppendsAtTheEndPastTheEditLimit)
{
    startProgressWindow(nullptr, 1);
    HWND window = waitForWindow("Pellido", GetCurrentProcessId());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, ownerWindow.load());
    EXPECT_EQ(controlText(window, IDCANCEL), "Cancel");

    std::string expected = "\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\nTool                 : ";
    logPrint("\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\n", nullptr);
    logPrint("%-20s : ", "Tool");
    EXPECT_TRUE(logShows(expected)) << logContent();

    // The user puts the caret in the middle and selects; text still goes to the end.
    SendMessageA(logText(), EM_SETSEL, 3, 10);
    logPrint("Installing %s\r\n", "%s%n");  // outside text is never a format
    expected += "Installing %s%n\r\n";
    EXPECT_TRUE(logShows(expected)) << logContent();

    // Many lines in a row arrive whole and in order, past the edit control's limit.
    std::string line(998, 'x');
    for (int i = 0; i < 40; ++i) {
        line[0] = static_cast<char>('A' + i);
        logPrint("%s\r\n", line.c_str());
        expected += line + "\r\n";
    }
    std::string tooLong(3000, 'y');
    logPrint("%s", tooLong.c_str());
    expected += tooLong.substr(0, 1023);  // cut to the buffer, never overflowed
    EXPECT_TRUE(logShows(expected)) << logContent().size();
    EXPECT_GT(expected.size(), 40000u);
}

// A hidden start makes its window only when something needs it: a message box
// gets the hidden log as its owner, and the reveal shows every earlier line.
TEST(ProgressWindow, SilentStartStaysHiddenUntilRevealed)
{
    silentStart = 1;
    startProgressWindow(nullptr, !silentStart);
    logPrint("earlier line\r\n", nullptr);
    HWND owner = dialogOwner();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner, ownerWindow.load());
    EXPECT_FALSE(IsWindowVisible(owner));
    logPrint("second line\r\n", nullptr);
    EXPECT_TRUE(logShows("earlier line\r\nsecond line\r\n")) << logContent();
    EXPECT_FALSE(windowShown("Pellido", GetCurrentProcessId()));

    revealProgressWindow();
    EXPECT_EQ(silentStart, 0);
    HWND window = waitForWindow("Pellido", GetCurrentProcessId());
    EXPECT_EQ(window, owner);
    EXPECT_TRUE(logShows("earlier line\r\nsecond line\r\n")) << logContent();
}

TEST(ProgressWindow, RevealMakesTheHiddenWindowWithTheEarlierLines)
{
    silentStart = 1;
    startProgressWindow(nullptr, !silentStart);
    logPrint("earlier line\r\n", nullptr);
    revealProgressWindow();
    HWND window = waitForWindow("Pellido", GetCurrentProcessId());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(logShows("earlier line\r\n")) << logContent();
}

// A login run with nothing to show never makes a window, so it ends at once.
TEST(ProgressWindow, HiddenStartThatNeverNeedsItsWindowFinishesWithoutOne)
{
    silentStart = 1;
    startProgressWindow(nullptr, !silentStart);
    logPrint("Tool : Up to date\r\n", nullptr);
    EXPECT_EQ(finishProgressWindow(), 1);  // would hang if it waited for a hidden window
    EXPECT_EQ(ownerWindow.load(), nullptr);
    EXPECT_FALSE(windowShown("Pellido", GetCurrentProcessId()));
}

// Boxes opened before the log was asked for have no owner and make no window.
TEST(ProgressWindow, NoOwnerBeforeTheLogIsStarted)
{
    EXPECT_EQ(dialogOwner(), nullptr);
    EXPECT_EQ(ownerWindow.load(), nullptr);
}

// The log is read-only: typing, pasting and the editing keys change nothing;
// the text can still be selected and copied.
TEST(ProgressWindow, TypingPastingAndEditingKeysChangeNothingCopyingWorks)
{
    startProgressWindow(nullptr, 1);
    ASSERT_NE(waitForWindow("Pellido", GetCurrentProcessId()), nullptr);
    logPrint("line one\r\nline two\r\n", nullptr);
    ASSERT_TRUE(logShows("line one\r\nline two\r\n"));
    EXPECT_TRUE(GetWindowLongA(logText(), GWL_STYLE) & ES_READONLY);
    putOnClipboard("PASTED");

    postAndSettle(WM_CHAR, 'a');
    postAndSettle(WM_PASTE, 0);
    postAndSettle(WM_CHAR, 0x16);  // Ctrl+V
    postAndSettle(WM_CHAR, VK_BACK);
    postAndSettle(WM_KEYDOWN, VK_DELETE);
    SendMessageA(logText(), EM_SETSEL, 0, 10);
    postAndSettle(WM_KEYDOWN, VK_DELETE);
    postAndSettle(WM_CHAR, 0x18);  // Ctrl+X
    EXPECT_EQ(logContent(), "line one\r\nline two\r\n");

    SendMessageA(logText(), EM_SETSEL, 0, 8);
    PostMessageA(logText(), WM_CHAR, 0x03, 0);  // Ctrl+C
    EXPECT_TRUE(waitUntil([] { return clipboardText() == "line one"; }));
}

// Enter in the log, pressed, pressed again and held, neither cancels the run nor
// changes the log; Escape still does cancel. A user confirms the selection with
// Enter and may press it again, or hold it, once the log is up. Each key goes
// where the keyboard sends it, to the window with the focus, through the log
// thread's message loop and dialog manager.
TEST(ProgressWindow, EnterInTheLogNeverCancels)
{
    startProgressWindow(nullptr, 1);
    HWND window = waitForWindow("Pellido", GetCurrentProcessId());
    ASSERT_NE(window, nullptr);
    logPrint("line one\r\nline two\r\n", nullptr);
    ASSERT_TRUE(logShows("line one\r\nline two\r\n"));

    const LPARAM firstDown = 1, heldDown = 0x40000001, up = static_cast<LPARAM>(0xC0000001);
    struct {
        LPARAM down;
        bool released;
    } const presses[] = {{firstDown, true}, {firstDown, true}, {firstDown, false}, {heldDown, false}, {heldDown, true}};
    for (const auto& press : presses) {
        HWND focus = keyboardFocus();
        ASSERT_NE(focus, nullptr);
        PostMessageA(focus, WM_KEYDOWN, VK_RETURN, press.down);
        if (press.released)
            PostMessageA(focus, WM_KEYUP, VK_RETURN, up);
        ASSERT_TRUE(inputSettles()) << logContent();
    }
    ASSERT_TRUE(inputSettles());  // what the last Enter made (its character) is handled too
    EXPECT_EQ(cancelRequested(), 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(keyboardFocus(), logText());
    EXPECT_EQ(logContent(), "line one\r\nline two\r\n");  // no line break added

    PostMessageA(keyboardFocus(), WM_KEYDOWN, VK_ESCAPE, firstDown);
    EXPECT_TRUE(waitUntil([] { return cancelRequested() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(window); }));
}

// Each way of closing the window: the button, Escape and the close box.
class ProgressWindowClose : public testing::TestWithParam<int> {};

TEST_P(ProgressWindowClose, SetsTheCancelFlagAndTheWindowGoes)
{
    startProgressWindow(nullptr, 1);
    HWND window = waitForWindow("Pellido", GetCurrentProcessId());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(cancelRequested(), 0);

    switch (GetParam()) {
    case 0: pressButton(window, IDCANCEL); break;
    case 1: PostMessageA(logText(), WM_KEYDOWN, VK_ESCAPE, 0); break;
    case 2: PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
    EXPECT_TRUE(waitUntil([] { return cancelRequested() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(window); }));

    // The run goes on without a window: nothing to print into, nothing to wait for.
    EXPECT_EQ(logPrint("Cancelled\r\n", nullptr), 1);
    EXPECT_EQ(finishProgressWindow(), 1);
}

INSTANTIATE_TEST_SUITE_P(ButtonEscapeCloseBox, ProgressWindowClose, testing::Values(0, 1, 2));

TEST(ProgressWindow, ButtonReadsOkAtTheEndAndPressingItEndsTheWait)
{
    startProgressWindow(nullptr, 1);
    HWND window = waitForWindow("Pellido", GetCurrentProcessId());
    ASSERT_NE(window, nullptr);
    logPrint("work\r\n", nullptr);
    EXPECT_EQ(controlText(window, IDCANCEL), "Cancel");

    struct Seen {
        HWND window;
        std::string log;
    } seen = {window, ""};
    HANDLE user = CreateThread(nullptr, 0, [](void* data) -> DWORD {
        auto* s = static_cast<Seen*>(data);
        waitUntil([&] { return controlText(s->window, IDCANCEL) == "Ok"; });
        s->log = windowText(GetDlgItem(s->window, IDC_LOG_TEXT));
        pressButton(s->window, IDCANCEL);
        return 0;
    }, &seen, 0, nullptr);

    EXPECT_EQ(finishProgressWindow(), 1);
    WaitForSingleObject(user, INFINITE);
    CloseHandle(user);
    EXPECT_EQ(seen.log, "work\r\n\r\nPress Ok button to continue\r\n");
    EXPECT_FALSE(IsWindow(window));
}
