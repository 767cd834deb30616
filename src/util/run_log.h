// The log file: every run's log text appended to one file behind a header
// line of its own, so a run that nobody watched still says what it did. The
// file stays under runLogLimit bytes: the oldest runs go, whole, first.
#pragma once

#include <cstddef>

// The bound on the file's size.
enum : size_t { runLogLimit = 256 * 1024 };

// The header that opens every run: "*** " and `header`, then a line break.
// Starts the run's text, which is kept in memory until openRunLog.
void beginRunLog(const char* header);

// Appends `text` to the run's text: into the file once it is open, kept for it
// before. Text past the bound is dropped (the file then ends with a note).
void writeRunLog(const char* text);

// Opens (or makes) the file at `path`, drops its oldest runs until this run's
// text has room under the bound, and writes the text kept so far. Once per
// process; 0 when the file cannot be written (the run goes on without it).
int openRunLog(const char* path);

// Closes the file; later text is dropped.
void closeRunLog();

// What stays of the file `text` (whole runs, each starting with a header line)
// when `room` bytes must fit after it under the bound: the newest runs that
// fit, starting at a header. An offset into `text`; `length` when none fits.
size_t keptRunsStart(const char* text, size_t length, size_t room);
