// The program's one error channel: every error message, fatal error and the
// Retry/Cancel question goes through reportError. This layer only formats the
// text and keeps the rules every channel shares; the layer that shows it to
// the user (the message boxes of the user interface, a tool's console) installs
// itself at start with setErrorDisplay.
#pragma once

// Shows the message `text` to the user. `askRetry` non-zero: a Retry/Cancel
// question, returning 1 for Retry and 0 otherwise; else an error (fatal or not)
// with an OK button, the result then unused.
using ErrorDisplay = int (*)(const char* text, int fatal, int askRetry);

// Makes `display` show every later report; null shows nothing. Set once at
// start, before the first report, on the main thread.
void setErrorDisplay(ErrorDisplay display);

// Formats `format` (one of the program's own texts) with its one string
// argument (null when the format has no conversion) into at most 511
// characters and shows it. A question (askRetry non-zero) returns 1 for Retry
// and 0 otherwise; an error, fatal or not, returns 0. Nothing here ends the
// process: after a fatal error the caller returns its way up to the entry
// point, which ends the run with exit code 1. Without a display nothing is
// shown and a question counts as Cancel.
int reportError(const char* format, const char* argument, int fatal, int askRetry);

// reportError's fatal form ("Pellido Fatal Error"). Returns 0, for the caller
// to return with on its way up to the entry point, which ends the run.
int showFatal(const char* format, const char* argument);

// reportError's question: 1 for Retry, 0 for Cancel (and without a display).
int askRetry(const char* format, const char* argument);
