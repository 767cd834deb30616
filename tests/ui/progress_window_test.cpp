// The log window driven from outside its thread, as a user would drive it.
// Each case runs in a process of its own: the window exists once per process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "program/run_mode.h"
#include "resource.h"
#include "support/ui_driver.h"
#include "ui/progress_window.h"

namespace {

HWND logText() { return GetDlgItem(ownerWindow.load(), IDC_LOG_TEXT); }
std::string logContent() { return windowText(logText()); }

// Posted input goes through the window's own message loop in order, so a
// Backspace after the input under test shows when all of it has been handled.
void postAndSettle(UINT message, WPARAM wParam)
{
    size_t before = logContent().size();
    PostMessageA(logText(), message, wParam, 0);
    PostMessageA(logText(), WM_CHAR, VK_BACK, 0);
    waitUntil([&] { return logContent().size() <= before - 1; });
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

    logPrint("\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\n", nullptr);
    logPrint("%-20s : ", "Tool");
    EXPECT_EQ(logContent(), "\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\nTool                 : ");

    // The user puts the caret in the middle and selects; text still goes to the end.
    SendMessageA(logText(), EM_SETSEL, 3, 10);
    logPrint("Installing %s\r\n", "%s%n");  // outside text is never a format
    EXPECT_EQ(logContent().substr(logContent().size() - 17), "Installing %s%n\r\n");

    std::string line(998, 'x');
    for (int i = 0; i < 40; ++i)
        logPrint("%s\r\n", line.c_str());
    EXPECT_GT(logContent().size(), 40000u);

    std::string tooLong(3000, 'y');
    size_t before = logContent().size();
    logPrint("%s", tooLong.c_str());
    EXPECT_EQ(logContent().size(), before + 1023);  // cut to the buffer, never overflowed
}

TEST(ProgressWindow, SilentStartStaysHiddenUntilRevealed)
{
    silentStart = 1;
    startProgressWindow(nullptr, !silentStart);
    ASSERT_NE(ownerWindow.load(), nullptr);
    EXPECT_FALSE(IsWindowVisible(ownerWindow.load()));
    logPrint("earlier line\r\n", nullptr);

    revealProgressWindow();
    EXPECT_EQ(silentStart, 0);
    HWND window = waitForWindow("Pellido", GetCurrentProcessId());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(logContent(), "earlier line\r\n");
}

TEST(ProgressWindow, HiddenWindowFinishesWithoutWaiting)
{
    silentStart = 1;
    startProgressWindow(nullptr, !silentStart);
    EXPECT_EQ(finishProgressWindow(), 1);  // would hang if it waited for a hidden window
    EXPECT_FALSE(windowShown("Pellido", GetCurrentProcessId()));
    EXPECT_EQ(logContent(), "\r\nPress Ok button to continue\r\n");
}

TEST(ProgressWindow, TypingAndPastingAreRefusedEditingKeysWork)
{
    startProgressWindow(nullptr, 1);
    ASSERT_NE(waitForWindow("Pellido", GetCurrentProcessId()), nullptr);
    logPrint("line one\r\nline two\r\n", nullptr);
    putOnClipboard("PASTED");

    postAndSettle(WM_CHAR, 'a');
    EXPECT_EQ(logContent(), "line one\r\nline two");  // only the Backspace took effect
    postAndSettle(WM_PASTE, 0);
    EXPECT_EQ(logContent(), "line one\r\nline tw");
    postAndSettle(WM_CHAR, 0x16);  // Ctrl+V
    EXPECT_EQ(logContent(), "line one\r\nline t");

    SendMessageA(logText(), EM_SETSEL, 0, 8);
    PostMessageA(logText(), WM_CHAR, 0x03, 0);  // Ctrl+C
    EXPECT_TRUE(waitUntil([] { return clipboardText() == "line one"; }));

    SendMessageA(logText(), EM_SETSEL, 0, 10);
    PostMessageA(logText(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_TRUE(waitUntil([] { return logContent() == "line t"; }));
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
