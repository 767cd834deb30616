// Message boxes as the user meets them, read and answered from outside the
// process; and the placement arithmetic.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/scratch.h"
#include "support/ui_driver.h"
#include "ui/message_box.h"

namespace {

struct BoxSeen {
    std::string title;
    std::string text;
    bool hasOk, hasRetry, hasCancel, showsIcon;
    long exitCode;
};

// Whether the box shows an icon. Which one cannot be told from another
// process: icon handles are the owning process's own.
BOOL CALLBACK findIcon(HWND child, LPARAM found)
{
    bool isIcon = (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    if (isIcon && SendMessageA(child, STM_GETICON, 0, 0))
        *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

// Runs the probe, waits for its box, presses `answer` and collects what was seen.
BoxSeen runProbe(const char* arguments, const char* title, int answer)
{
    BoxSeen seen = {};
    StartedProgram probe = startProgram(buildPath("tests/ui/message_box_probe.exe") + " " + arguments);
    HWND box = waitForWindow(title, probe.id);
    if (box) {
        seen.title = windowText(box);
        seen.text = messageBoxText(box);
        seen.hasOk = GetDlgItem(box, IDOK) != nullptr;
        seen.hasRetry = GetDlgItem(box, IDRETRY) != nullptr;
        seen.hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
        EnumChildWindows(box, &findIcon, reinterpret_cast<LPARAM>(&seen.showsIcon));
        PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
    }
    seen.exitCode = waitForExit(probe);
    return seen;
}

}  // namespace

TEST(MessageBoxes, TitleButtonsAndResultPerKind)
{
    const std::string locked = "File: \"C:\\Zorvatek\\tool.exe\" is locked.\nPlease terminate the program if it is running";
    struct Case {
        const char* arguments;
        const char* title;
        int answer;
        std::string text;
        bool retryAndCancel;
        long exitCode;
    } cases[] = {
        {"error", "Pellido Error", IDOK, "Failed to get: C:\\Zorvatek\\tool.exe", false, 10},
        {"fatal", "Pellido Fatal Error", IDOK, "Failed to get: C:\\Zorvatek\\tool.exe", false, 1},
        {"question", "Pellido Error", IDRETRY, locked, true, 11},
        {"question", "Pellido Error", IDCANCEL, locked, true, 10},
        {"both", "Pellido Error", IDRETRY, locked, true, 11},  // a question never ends the process
        {"fatal with-window", "Pellido Fatal Error", IDOK, "Failed to get: C:\\Zorvatek\\tool.exe", false, 1},
    };
    for (const Case& c : cases) {
        BoxSeen seen = runProbe(c.arguments, c.title, c.answer);
        EXPECT_EQ(seen.title, c.title) << c.arguments;
        EXPECT_EQ(seen.text, c.text) << c.arguments;
        EXPECT_EQ(seen.hasOk, !c.retryAndCancel) << c.arguments;
        EXPECT_EQ(seen.hasRetry, c.retryAndCancel) << c.arguments;
        EXPECT_EQ(seen.hasCancel, c.retryAndCancel) << c.arguments;
        EXPECT_TRUE(seen.showsIcon) << c.arguments;
        EXPECT_EQ(seen.exitCode, c.exitCode) << c.arguments;
    }
}

TEST(MessageBoxes, LongTextsAreCutNotOverflowed)
{
    // In-process: the box is answered by the test's own watcher thread.
    startAnsweringMessageBoxes();
    std::string path(2000, 'p');
    EXPECT_EQ(reportError("Failed to extract: %s", path.c_str(), 0, 0), 0);
    EXPECT_EQ(reportError("Failed to get default configuration file", nullptr, 0, 0), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Pellido Error|Failed to extract: " + std::string(511 - 19, 'p'));
    EXPECT_EQ(boxes[1], "Pellido Error|Failed to get default configuration file");
}

TEST(CenterWindow, CentresAcrossAndPlacesInTheUpperThird)
{
    struct Case {
        RECT window;
        int screenWidth, screenHeight;
        LONG x, y;
    } cases[] = {
        {{0, 0, 1001, 300}, 1000, 768, 0, 156},    // -1 / 2 rounds toward zero
        {{0, 0, 400, 800}, 1280, 768, 440, -10},   // taller than the screen: above the top
        {{50, 60, 450, 360}, 1280, 1024, 440, 241},
        {{0, 0, 1400, 1100}, 1000, 768, -200, -110},
    };
    for (const Case& c : cases) {
        POINT at = centeredPosition(c.window, c.screenWidth, c.screenHeight);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

TEST(CenterWindow, MovesAHiddenWindowWithoutShowingIt)
{
    HWND window = CreateWindowA("STATIC", "placed", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    centerWindow(window);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - 300) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - 200) / 3);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_FALSE(IsWindowVisible(window));
    DestroyWindow(window);
}

TEST(MakeFont, FillsTheRequestedFace)
{
    HFONT font = makeFont("Courier", 9, 1, 1, 0);
    ASSERT_NE(font, nullptr);
    LOGFONTA got = {};
    GetObjectA(font, sizeof got, &got);
    EXPECT_EQ(got.lfHeight, 9);
    EXPECT_EQ(got.lfWeight, 900);
    EXPECT_EQ(got.lfItalic, 1);
    EXPECT_EQ(got.lfPitchAndFamily, FF_MODERN | DEFAULT_PITCH);
    EXPECT_STREQ(got.lfFaceName, "Courier");
    DeleteObject(font);
}
