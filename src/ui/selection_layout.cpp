// The selection dialog's arithmetic, kept apart from its windows so that it
// can be checked against worked numbers.
#include "ui/selection_layout.h"

// Turns entry flags into ticks when the dialog fills its rows, and ticks back into flags on OK. In
// between, the dialog holds the ticks per entry, and scrolledFirst picks which entries the rows
// show. The layout functions only compute from the rectangles they are given; applyRowTicks alone
// changes its argument.
RowTicks openingTicks(const ProgramEntry& entry)
{
    int ticked = entry.selected || entry.selectByDefault;
    // A stored autostart or quicklaunch flag on an unticked row opens as 0, so OK clears it unless
    // the user ticks the box.
    return RowTicks{ticked, ticked && entry.autostart, ticked && entry.quicklaunch};
}

void applyRowTicks(ProgramEntry& entry, const RowTicks& ticks)
{
    // A default tool that is not selected and gets unticked matches neither branch, so no removal
    // is requested.
    if (ticks.program)
        entry.selected = 1;
    else if (entry.selected)
        entry.removeRequested = 1;
    entry.autostart = ticks.autostart ? 1 : 0;
    entry.quicklaunch = ticks.quicklaunch ? 1 : 0;
}

namespace {

LONG width(const RECT& rect) { return rect.right - rect.left; }
LONG height(const RECT& rect) { return rect.bottom - rect.top; }

// Where a control of window rectangle `control` goes: the dialog's caption
// and top frame are taken off y only.
POINT movedUp(const RECT& control, const RECT& dialog, int removedHeight, int aboveClient)
{
    // With dialog top 100, control top 400, 60 removed and 26 above the client area, y is 214.
    return POINT{control.left - dialog.left, control.top - dialog.top - removedHeight - aboveClient};
}

}  // namespace

SelectionLayout shrunkLayout(const SelectionRects& rects, int removedHeight, int captionHeight,
                             int frameHeight)
{
    int aboveClient = captionHeight + frameHeight;
    SelectionLayout layout;
    layout.group = SIZE{width(rects.group), height(rects.group) - removedHeight};
    layout.login = movedUp(rects.login, rects.dialog, removedHeight, aboveClient);
    layout.ok = movedUp(rects.ok, rects.dialog, removedHeight, aboveClient);
    layout.cancel = POINT{rects.cancel.left - rects.dialog.left, layout.ok.y};
    layout.help = POINT{rects.help.left - rects.dialog.left, layout.ok.y};
    layout.dialog = SIZE{width(rects.dialog), height(rects.dialog) - removedHeight};
    return layout;
}

int scrolledFirst(int first, int code, int trackPosition, int rows, int count)
{
    int wanted = first;
    switch (code) {
    case SB_LINEUP: wanted = first - 1; break;
    case SB_LINEDOWN: wanted = first + 1; break;
    case SB_PAGEUP: wanted = first - rows; break;
    case SB_PAGEDOWN: wanted = first + rows; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: wanted = trackPosition; break;
    case SB_TOP: wanted = 0; break;
    case SB_BOTTOM: wanted = count; break;
    // The mouse wheel comes through here with `first` already moved, possibly below 0, and relies
    // on the clamp below.
    default: break;
    }
    // With 10 rows and 14 entries `last` is 4, so a page down from 0 wants 10 and gets 4.
    int last = count > rows ? count - rows : 0;
    return wanted < 0 ? 0 : wanted > last ? last : wanted;
}
