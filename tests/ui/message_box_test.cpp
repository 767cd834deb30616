// Message boxes as the user meets them, read and answered from outside the
// process.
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
    bool ownedByLog;  // owned by the probe's log window; false also without an owner
    bool ownerless;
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

// Runs the probe; with "cancel" in the arguments, presses its log window's
// Cancel first and waits for the window to go. Then waits for the box, presses
// `answer` and collects what was seen.
BoxSeen runProbe(const char* arguments, const char* title, int answer)
{
    BoxSeen seen = {};
    std::string args = arguments;
    StartedProgram probe = startProgram(buildPath("tests/ui/message_box_probe.exe") + " " + args);
    HWND log = nullptr;
    if (args.find("with-window") != std::string::npos)
        log = waitForWindow("Pellido", probe.id, 30000);  // generous: a loaded machine starts slowly
    if (log && args.find("cancel") != std::string::npos) {
        EXPECT_TRUE(pressButton(log, IDCANCEL)) << arguments;
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(log); })) << arguments;
    }
    HWND box = waitForWindow(title, probe.id, 30000);
    if (box) {
        seen.title = windowText(box);
        seen.text = messageBoxText(box);
        seen.hasOk = GetDlgItem(box, IDOK) != nullptr;
        seen.hasRetry = GetDlgItem(box, IDRETRY) != nullptr;
        seen.hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
        EnumChildWindows(box, &findIcon, reinterpret_cast<LPARAM>(&seen.showsIcon));
        HWND owner = GetWindow(box, GW_OWNER);
        seen.ownedByLog = log && owner == log;
        seen.ownerless = owner == nullptr;
        // While the box is up, its owner takes no clicks.
        if (seen.ownedByLog) {
            EXPECT_FALSE(pressButton(log, IDCANCEL)) << arguments;
        }
        EXPECT_TRUE(pressButton(box, answer)) << arguments;
    }
    seen.exitCode = waitForExit(probe);
    return seen;
}

}  // namespace

TEST(MessageBoxes, TitleButtonsAndResultPerKind)
{
    const std::string locked = "File: \"C:\\Zorvatek\\tool.exe\" is locked.\nPlease terminate the program if it is running";
    const std::string got = "Failed to get: C:\\Zorvatek\\tool.exe";
    enum Owner { None, Log };
    struct Case {
        const char* arguments;
        const char* title;
        int answer;
        std::string text;
        bool retryAndCancel;
        Owner owner;
        long exitCode;
    } cases[] = {
        {"error", "Pellido Error", IDOK, got, false, None, 10},
        {"fatal", "Pellido Fatal Error", IDOK, got, false, None, 10},  // returns: the entry point ends the run
        {"question", "Pellido Error", IDRETRY, locked, true, None, 11},
        {"question", "Pellido Error", IDCANCEL, locked, true, None, 10},
        {"both", "Pellido Error", IDRETRY, locked, true, None, 11},  // a question never ends the process
        {"error with-window", "Pellido Error", IDOK, got, false, Log, 10},
        {"question with-window", "Pellido Error", IDRETRY, locked, true, Log, 11},
        {"fatal with-window", "Pellido Fatal Error", IDOK, got, false, Log, 10},
        // After Cancel the log window is gone: every kind is still shown, without
        // an owner, and its answer still counts.
        {"error with-window cancel", "Pellido Error", IDOK, got, false, None, 10},
        {"question with-window cancel", "Pellido Error", IDRETRY, locked, true, None, 11},
        {"question with-window cancel", "Pellido Error", IDCANCEL, locked, true, None, 10},
        {"fatal with-window cancel", "Pellido Fatal Error", IDOK, got, false, None, 10},
    };
    for (const Case& c : cases) {
        BoxSeen seen = runProbe(c.arguments, c.title, c.answer);
        EXPECT_EQ(seen.title, c.title) << c.arguments;
        EXPECT_EQ(seen.text, c.text) << c.arguments;
        EXPECT_EQ(seen.hasOk, !c.retryAndCancel) << c.arguments;
        EXPECT_EQ(seen.hasRetry, c.retryAndCancel) << c.arguments;
        EXPECT_EQ(seen.hasCancel, c.retryAndCancel) << c.arguments;
        EXPECT_TRUE(seen.showsIcon) << c.arguments;
        EXPECT_EQ(seen.ownedByLog, c.owner == Log) << c.arguments;
        EXPECT_EQ(seen.ownerless, c.owner == None) << c.arguments;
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
