// The selection dialog's arithmetic, apart from its windows: the ticks a row
// opens with, what OK makes of them, and where the controls go once the rows
// without an entry are gone.
#pragma once

#include <windows.h>

#include "catalogue/catalogue.h"

// The three check boxes of one row.
struct RowTicks {
    int program;
    int autostart;
    int quicklaunch;
};

// The ticks the row of `entry` opens with: the program box when the tool is
// installed or marked default; autostart and Quick Launch only on such a row.
RowTicks openingTicks(const ProgramEntry& entry);

// What OK makes of a row: a ticked program box selects the tool; an unticked
// one asks for the removal of an installed tool, which stays selected so that
// the update pass visits it; the other two boxes are copied whatever the
// program box says.
void applyRowTicks(ProgramEntry& entry, const RowTicks& ticks);

// Window rectangles (screen pixels) of the dialog and of the controls that
// follow the removed rows, as the dialog opened.
struct SelectionRects {
    RECT dialog;
    RECT group;
    RECT login;
    RECT ok;
    RECT cancel;
    RECT help;
};

// New sizes of the group box and the dialog (positions kept), and new
// positions of the login box and the buttons as SetWindowPos takes them.
struct SelectionLayout {
    SIZE group;
    POINT login;
    POINT ok;
    POINT cancel;
    POINT help;
    SIZE dialog;
};

// The layout once `removedHeight` pixels of rows are gone. A control's new
// position is its offset from the dialog's window rectangle; y also loses the
// removed height and `captionHeight` + `frameHeight`, which stand for the
// caption and top frame above the client area. x keeps the frame width.
// Cancel and Help take the OK button's y.
SelectionLayout shrunkLayout(const SelectionRects& rects, int removedHeight, int captionHeight,
                             int frameHeight);

// The first entry the rows show after the scroll bar's request `code` (SB_LINEUP,
// SB_PAGEDOWN, SB_THUMBTRACK with `trackPosition`, ...), from `first`, with
// `rows` rows over `count` entries: never past the point where the last entry
// fills the last row, never before the first. Other codes keep `first`.
int scrolledFirst(int first, int code, int trackPosition, int rows, int count);
