// The selection dialog's arithmetic against worked numbers, and its tooltips
// on a window of the test's own.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "ui/selection_dialog.h"
#include "ui/selection_layout.h"

namespace {

// Zeroes the whole entry first, so removeRequested starts at 0 and a 1 found there later can only
// come from applyRowTicks. The arguments keep the order in which the case tables list them.
ProgramEntry entryWith(int selected, int selectByDefault, int autostart, int quicklaunch)
{
    ProgramEntry entry = {};
    entry.selected = selected;
    entry.selectByDefault = selectByDefault;
    entry.autostart = autostart;
    entry.quicklaunch = quicklaunch;
    return entry;
}

}  // namespace

// The program box opens ticked if selected or selectByDefault is set, and the other two boxes
// repeat their flags only then. The second case has selected 0, selectByDefault 1, autostart 0 and
// quicklaunch 1, which gives {1, 0, 1}.
TEST(SelectionTicks, RowsOpenTickedForInstalledOrDefaultToolsOnly)
{
    struct Case {
        int selected, selectByDefault, autostart, quicklaunch;
        RowTicks expected;
    } cases[] = {
        {1, 0, 1, 1, {1, 1, 1}},
        {0, 1, 0, 1, {1, 0, 1}},
        {1, 1, 1, 0, {1, 1, 0}},
        {0, 0, 1, 1, {0, 0, 0}},  // the shortcut flags show only on a ticked row
        {0, 0, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        RowTicks ticks = openingTicks(entryWith(c.selected, c.selectByDefault, c.autostart, c.quicklaunch));
        EXPECT_EQ(ticks.program, c.expected.program) << c.selected << c.selectByDefault;
        EXPECT_EQ(ticks.autostart, c.expected.autostart) << c.selected << c.selectByDefault;
        EXPECT_EQ(ticks.quicklaunch, c.expected.quicklaunch) << c.selected << c.selectByDefault;
    }
}

// An entry ends up selected if it was selected before or its box is ticked, and removal is
// requested only if it was selected and the box is now clear. So selected 1 with a clear box gives
// 1 and 1, while selected 0 with a clear box gives 0 and 0 even when selectByDefault is 1.
TEST(SelectionTicks, OkSelectsTicksAndAsksToRemoveUntickedInstalledTools)
{
    struct Case {
        int selected, selectByDefault, autostart, quicklaunch;
        RowTicks ticks;
        int selectedAfter, removeAfter, autostartAfter, quicklaunchAfter;
    } cases[] = {
        {1, 0, 1, 0, {1, 0, 1}, 1, 0, 0, 1},
        {1, 0, 0, 0, {0, 1, 0}, 1, 1, 1, 0},  // removed, yet still visited by the update pass
        {0, 0, 0, 0, {1, 1, 1}, 1, 0, 1, 1},
        {0, 1, 0, 0, {0, 1, 1}, 0, 0, 1, 1},  // boxes copied even on an unticked row
        {0, 0, 1, 1, {0, 0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ProgramEntry entry = entryWith(c.selected, c.selectByDefault, c.autostart, c.quicklaunch);
        applyRowTicks(entry, c.ticks);
        // Two digits identify the case in a failure: selected before the call, then the program
        // tick.
        std::string label = std::to_string(c.selected) + std::to_string(c.ticks.program);
        EXPECT_EQ(entry.selected, c.selectedAfter) << label;
        EXPECT_EQ(entry.removeRequested, c.removeAfter) << label;
        EXPECT_EQ(entry.autostart, c.autostartAfter) << label;
        EXPECT_EQ(entry.quicklaunch, c.quicklaunchAfter) << label;
        EXPECT_EQ(entry.selectByDefault, c.selectByDefault) << label;
    }
}

// Positions go from screen to client coordinates by subtracting the dialog's corner, and from y
// also the caption and top frame: the login box's y is 460 - 50 - 22 - 4 = 384, and 132 once 252
// pixels of rows are gone. The x values subtract the dialog's left edge alone, 110 - 100 = 10. The
// group box and the dialog lose the same 252 in height, 370 to 118 and 491 to 239, and keep their
// widths.
TEST(SelectionLayout, MovesUpByTheRemovedRowsMeasuredFromTheWindowRectangle)
{
    // A dialog at (100, 50), 280 x 491 pixels; caption 22 and top frame 4 above
    // its client area. Cancel's own top is off on purpose: it takes OK's y.
    SelectionRects rects = {
        {100, 50, 380, 541},   // dialog
        {110, 80, 370, 450},   // group box
        {110, 460, 360, 476},  // login box
        {114, 505, 189, 528},  // OK
        {201, 999, 276, 1022}, // Cancel
        {288, 505, 363, 528},  // Help
    };
    struct Case {
        int removed;
        SIZE group;
        POINT login, ok, cancel, help;
        SIZE dialog;
    } cases[] = {
        {0, {260, 370}, {10, 384}, {14, 429}, {101, 429}, {188, 429}, {280, 491}},
        {252, {260, 118}, {10, 132}, {14, 177}, {101, 177}, {188, 177}, {280, 239}},
        {315, {260, 55}, {10, 69}, {14, 114}, {101, 114}, {188, 114}, {280, 176}},
    };
    for (const Case& c : cases) {
        SelectionLayout layout = shrunkLayout(rects, c.removed, 22, 4);
        EXPECT_EQ(layout.group.cx, c.group.cx) << c.removed;
        EXPECT_EQ(layout.group.cy, c.group.cy) << c.removed;
        for (auto [got, want] : {std::pair{layout.login, c.login}, std::pair{layout.ok, c.ok},
                                 std::pair{layout.cancel, c.cancel}, std::pair{layout.help, c.help}}) {
            EXPECT_EQ(got.x, want.x) << c.removed;
            EXPECT_EQ(got.y, want.y) << c.removed;
        }
        EXPECT_EQ(layout.dialog.cx, c.dialog.cx) << c.removed;
        EXPECT_EQ(layout.dialog.cy, c.dialog.cy) << c.removed;
    }
}

namespace {

// A hidden top-level window with one check box, the way a row's program box sits.
struct Host {
    HWND window;
    HWND box;
};

// The caller must destroy window, which takes box with it. The box's 120 x 20 size is what the
// tooltip test expects back as the tool's rectangle.
Host makeHost()
{
    Host host;
    host.window = CreateWindowA("STATIC", "host", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    host.box = CreateWindowA("BUTTON", "Tool", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 120, 20,
                             host.window, nullptr, nullptr, nullptr);
    return host;
}

// A tooltip finds a tool by the pair hwnd and uId. The zeroed uId here means the tool must be
// registered under the control's own handle with id 0. The buffer starts empty, so a tool without
// text reads back as "".
std::string tipText(HWND tooltip, HWND control)
{
    char text[256] = "";
    TOOLINFOA tool = {};
    // This size leaves out the structure's last field, so common controls before version 6 accept
    // it too; they reject a size they don't know.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = control;
    tool.lpszText = text;
    SendMessageA(tooltip, TTM_GETTEXTA, ARRAYSIZE(text), reinterpret_cast<LPARAM>(&tool));
    return text;
}

}  // namespace

TEST(SelectionTooltip, RegistersItsOwnCopyOfTheTextOnTheControl)
{
    Host host = makeHost();
    // A writable array, because the test changes it after the call to tell a copy from a kept
    // pointer.
    char text[] = "Counts words\r\nin any text file";
    HWND tooltip = addTooltip(host.box, text);
    text[0] = 'X';  // the tooltip keeps its own copy

    ASSERT_TRUE(IsWindow(tooltip));
    char className[64] = "";
    GetClassNameA(tooltip, className, ARRAYSIZE(className));
    EXPECT_STREQ(className, "tooltips_class32");
    // The owner is the top-level window, not the box the tip belongs to. Windows destroys owned
    // windows along with their owner, which is what the last check of this test relies on.
    EXPECT_EQ(GetWindow(tooltip, GW_OWNER), host.window);
    EXPECT_TRUE(GetWindowLongA(tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    LONG style = GetWindowLongA(tooltip, GWL_STYLE);
    EXPECT_EQ(style & (TTS_NOPREFIX | TTS_ALWAYSTIP), TTS_NOPREFIX | TTS_ALWAYSTIP);
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // Without a maximum width a tip is one line whatever breaks its text holds.
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 2048);
    EXPECT_EQ(tipText(tooltip, host.box), "Counts words\r\nin any text file");
    // The tooltip watches the mouse on the whole box by itself.
    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    // Index 0 fetches the first tool, the only one by the count above.
    ASSERT_TRUE(SendMessageA(tooltip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_EQ(tool.hwnd, host.box);
    EXPECT_TRUE(tool.uFlags & TTF_SUBCLASS);
    EXPECT_EQ(tool.rect.right - tool.rect.left, 120);
    EXPECT_EQ(tool.rect.bottom - tool.rect.top, 20);

    // Destroying the dialog ends its tooltips.
    DestroyWindow(host.window);
    EXPECT_FALSE(IsWindow(tooltip));
}

// A null text still registers a tool. Since tipText also gives "" when it finds no tool, the count
// is what shows that one is there.
TEST(SelectionTooltip, AnEntryWithoutTipGetsAToolWithoutText)
{
    Host host = makeHost();
    HWND tooltip = addTooltip(host.box, nullptr);
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(tipText(tooltip, host.box), "");
    DestroyWindow(host.window);
}

// The first row stays between 0 and count - rows, or at 0 when all rows fit. With 40 entries a
// page down from 20 aims at 35 and stops at 25, and a page up from 4 aims at -11 and stops at 0.
// With 3 entries the limit is 0, not -12. The thumb codes take track as the new first row, so 19
// of 20 becomes 5, and SB_ENDSCROLL moves nothing.
TEST(SelectionScroll, TheRowsNeverRunPastEitherEndOfTheList)
{
    const int rows = 15;
    struct {
        int first, code, track, count, expected;
    } cases[] = {
        {0, SB_LINEDOWN, 0, 20, 1},      {5, SB_LINEDOWN, 0, 20, 5},   {0, SB_LINEUP, 0, 20, 0},
        {3, SB_LINEUP, 0, 20, 2},        {0, SB_PAGEDOWN, 0, 40, 15},  {20, SB_PAGEDOWN, 0, 40, 25},
        {20, SB_PAGEUP, 0, 40, 5},       {4, SB_PAGEUP, 0, 40, 0},     {0, SB_THUMBTRACK, 3, 20, 3},
        {0, SB_THUMBPOSITION, 19, 20, 5}, {2, SB_TOP, 0, 20, 0},       {0, SB_BOTTOM, 0, 20, 5},
        {0, SB_BOTTOM, 0, 15, 0},        {0, SB_LINEDOWN, 0, 3, 0},    {4, SB_ENDSCROLL, 0, 20, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrolledFirst(c.first, c.code, c.track, rows, c.count), c.expected)
            << c.first << " " << c.code << " " << c.track << " " << c.count;
}
