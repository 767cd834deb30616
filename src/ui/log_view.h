// The log view: the log window's edit control as a page the main thread
// appends to and the user only reads, selects and copies.
#pragma once

#include <windows.h>

// User-interface thread: makes `edit` the log view (its font, no length
// limit, its input filter and the posted text it takes).
void makeLogView(HWND edit);

// User-interface thread: draws the text appended since the last drawing now,
// instead of at the next tick of the view's drawing timer.
void drawLogView(HWND edit);

// Main thread: appends `text` to the view `edit` without waiting for its
// thread. Text given while `edit` is null (the view is not made yet) is kept
// and goes in first once it is there; once the view has gone, nothing is kept.
void appendToLogView(HWND edit, const char* text);
