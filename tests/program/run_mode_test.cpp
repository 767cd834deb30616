// Switch recognition and the case-insensitive search behind it.
#include <gtest/gtest.h>

#include "program/run_state.h"
#include "util/text.h"

TEST(FindNoCase, FindsLeftmostMatchIgnoringAsciiCaseOnly)
{
    const char* text = "abcABCabc";
    // An exact-case "BCa" also starts at offset 4, but the folded "bcA" at offset 1 comes first
    // and must win.
    EXPECT_EQ(findNoCase(text, "BCa"), text + 1);
    EXPECT_EQ(findNoCase(text, "cabc"), text + 2);
    EXPECT_EQ(findNoCase(text, "abcabcabc"), text);
    EXPECT_EQ(findNoCase(text, "abcabcabcx"), nullptr);  // longer than the text
    // Unlike strstr, which returns the text itself for an empty needle, this search reports no
    // match.
    EXPECT_EQ(findNoCase(text, ""), nullptr);
    EXPECT_EQ(findNoCase("", "a"), nullptr);
    EXPECT_EQ(findNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(findNoCase(text, nullptr), nullptr);
    // Bytes above 127 must match exactly: no case folding outside a-z.
    EXPECT_EQ(findNoCase("x\xC4y", "\xE4"), nullptr);
    // The counterpart of the check above: an identical high byte matches, and the Y beside it
    // still folds to y.
    EXPECT_NE(findNoCase("x\xC4y", "\xC4Y"), nullptr);
    // Letters fold only among themselves: '[' (0x5B) is not '{' (0x7B).
    EXPECT_EQ(findNoCase("[", "{"), nullptr);
}

// A switch counts wherever its characters occur, even inside a path: "my-updater" contains
// "-update", "my_update" does not. Uninstall wins over update when both appear.
TEST(RunMode, SwitchesAnywhereInTheTailCaseIgnored)
{
    struct Case {
        const char* tail;
        RunMode mode;
        // Expected as 1 only beside an update or uninstall switch; "-silent" alone stays
        // interactive and yields 0.
        int silent;
    } cases[] = {
        {"", RunMode::Interactive, 0},
        {"-silent", RunMode::Interactive, 0},
        {"-update", RunMode::Update, 0},
        {"-update -silent", RunMode::Update, 1},
        {"-SILENT -UPDATE", RunMode::Update, 1},
        {"-Update", RunMode::Update, 0},
        {"-uninstall", RunMode::Uninstall, 0},
        {"-uninstall -update -silent", RunMode::Uninstall, 1},
        {"-uninstall -silent", RunMode::Uninstall, 1},
        {"/update", RunMode::Interactive, 0},
        {"/update /silent", RunMode::Interactive, 0},
        {"C:\\tools\\my_update\\x.txt", RunMode::Interactive, 0},
        {"C:\\tools\\my-updater\\x.txt", RunMode::Update, 0},
        {"C:\\tools\\pre-update-notes.txt", RunMode::Update, 0},
        {"\"D:\\a b\\file-update.zip\" -silentmode", RunMode::Update, 1},
        {"--update", RunMode::Update, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a parse that leaves the output unset fails.
        int silent = -1;
        EXPECT_EQ(parseRunMode(c.tail, silent), c.mode) << c.tail;
        EXPECT_EQ(silent, c.silent) << c.tail;
    }
}
