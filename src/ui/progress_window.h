// The log window: a modeless dialog on a user-interface thread of its own, into
// which the main thread appends progress text; its button cancels the run.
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

// With `show`, starts the user-interface thread, waits until the log is ready
// (at most 5 s, no longer than it takes) and shows it. Without, the hidden
// window is only made when first needed: by revealProgressWindow or
// dialogOwner. Always returns 1; without a thread or a window the run goes on
// and log lines go nowhere.
int startProgressWindow(HWND parent, int show);

// Appends `format` (one of the program's own texts) formatted with one string
// argument at the end of the log (and of the log file, util/run_log.h); a
// result over 1,023 characters is cut. Does
// not wait for the window: the text reaches it shortly after, in order, and
// text printed before a hidden window exists is kept until it does. Returns 1.
int logPrint(const char* format, const char* argument);

// Shows a window that was started hidden (making it first), once, with every
// line printed before; clears silentStart.
void revealProgressWindow();

// Shows below the log how far a download is: `received` bytes of `length`
// (negative: not known), as a text and, with a known length, a bar; the
// taskbar button shows the bar too where the system offers that. A negative
// `received` hides it again. Posted: the caller never waits for the window,
// and without a window nothing happens.
void showDownloadProgress(long long received, long long length);

// Non-zero once the user pressed Cancel (or Ok), Escape or the close box.
int cancelRequested();

// Prints the closing line, relabels the button "Ok" and, while the window is
// visible, waits until the user presses it; then closes the window and ends
// its thread. Returns 1.
int finishProgressWindow();

// Closes the window and ends its thread without a closing line, for an end of
// the process that runs no exit handlers (every other end does this itself).
void closeProgressWindow();
