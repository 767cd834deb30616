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
// and 0 otherwise; an error returns 0; a fatal error ends the process with exit
// code 1 once it was shown. Without a display nothing is shown and a question
// counts as Cancel.
int reportError(const char* format, const char* argument, int fatal, int askRetry);

// reportError's fatal form: shows the error, then ends the process with exit
// code 1. Besides the entry point's own returns, the program's one way out.
[[noreturn]] void reportFatal(const char* format, const char* argument);

// reportError's question: 1 for Retry, 0 for Cancel (and without a display).
int askRetry(const char* format, const char* argument);
