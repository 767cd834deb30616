// Where dialogs are placed, and the fonts they are given.
#include <gtest/gtest.h>

#include <windows.h>

#include "ui/window_look.h"

// The window gets half of the spare width on its left and a third of the spare height above it,
// whatever its old position. {50, 60, 450, 360} is 400 x 300, so 1280 x 1024 gives 880 / 2 = 440
// and 724 / 3 = 241.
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
    // The expected place comes from the primary screen's size at run time, so the test holds at
    // whatever resolution it runs.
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
    // GetObjectA returns the attributes the font was requested with, not those of the face Windows
    // picks for it, so the checks don't depend on the installed fonts.
    LOGFONTA got = {};
    GetObjectA(font, sizeof got, &got);
    EXPECT_EQ(got.lfHeight, 9);
    EXPECT_EQ(got.lfWeight, 900);
    EXPECT_EQ(got.lfItalic, 1);
    EXPECT_EQ(got.lfPitchAndFamily, FF_MODERN | DEFAULT_PITCH);
    EXPECT_STREQ(got.lfFaceName, "Courier");
    DeleteObject(font);
}
