// The program's log channel, beside the error channel of util/report.h: every
// progress line goes through logPrint into the run's log file (util/run_log.h)
// and to the display that shows the log, which the log window installs when it
// starts. A download's progress, the revealing of a hidden log and the user's
// Cancel travel the same way, so the layers below the user interface log, show
// progress and look for Cancel without knowing any window.
#pragma once

// How the log reaches the user. Every hook is called on the main thread.
struct LogDisplay {
    // Appends `text` at the end of the log; must not wait for the window.
    void (*show)(const char* text);
    // Shows a log started hidden, with every line shown before.
    void (*reveal)();
    // A download's progress: `received` bytes of `length` (negative: not
    // known); a negative `received` hides it again.
    void (*downloadProgress)(long long received, long long length);
    // Non-zero once the user asked the run to stop.
    int (*cancelled)();
};

// Makes `display` (which must outlive the run) show every later line, and
// hands it the lines printed while there was none; null shows nothing more.
// Main thread.
void setLogDisplay(const LogDisplay* display);

// Appends `format` (one of the program's own texts) formatted with one string
// argument (null when the format has no conversion) to the log file and the
// display; a result over 1,023 characters is cut. Before a display is set the
// text is kept for it. Returns 1.
int logPrint(const char* format, const char* argument);

// Shows a log that was started hidden, once, with every line printed before;
// nothing without a display.
void revealProgressWindow();

// Shows how far a download is (see LogDisplay::downloadProgress); nothing
// without a display.
void showDownloadProgress(long long received, long long length);

// Non-zero once the user pressed Cancel (or Ok), Escape or the close box of
// the log; 0 without a display.
int cancelRequested();
