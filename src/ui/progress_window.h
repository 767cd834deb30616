// The log window: a modeless dialog on a user-interface thread of its own, into
// which the main thread appends progress text; its button cancels the run.
// Once started it is the display of the log channel (util/log.h), which
// everybody else prints, reveals and asks for Cancel through.
#pragma once

#include <windows.h>

#include <atomic>

// Owner of every message box and modal dialog: the log dialog once it exists,
// null before. Published by the user-interface thread.
extern std::atomic<HWND> ownerWindow;

// The owner for a message box or modal dialog opened now: the log window while
// it is still a window, otherwise none (also before startProgressWindow). A
// hidden start's window is made here when it does not exist yet. A box owned by
// a destroyed window is never shown, so nothing may take its owner from
// ownerWindow directly.
HWND dialogOwner();

// Installs the window as the log's display and, with `show`, starts the
// user-interface thread, waits until the log is ready (at most 5 s, no longer
// than it takes) and shows it. Without, the hidden window is only made when
// first needed: by revealProgressWindow or dialogOwner. Text printed before it
// exists is kept until it does. Always returns 1; without a thread or a window
// the run goes on and log lines reach only the log file.
int startProgressWindow(HWND parent, int show);

// Prints the closing line, relabels the button "Ok" and, while the window is
// visible, waits until the user presses it; then closes the window and ends
// its thread. Returns 1.
int finishProgressWindow();

// Closes the window and ends its thread without a closing line, for an end of
// the process that runs no exit handlers (every other end does this itself).
void closeProgressWindow();
