// The program's one error channel: every error message, fatal error and the
// Retry/Cancel question goes through reportError (shown by the user interface).
#pragma once

// Shows `format` (one of the program's own texts) with its one string argument
// (null when the format has no conversion) in a message box owned by the log
// window. A question (askRetry non-zero) returns 1 for Retry and 0 otherwise;
// an error returns 0; a fatal error ends the process with exit code 1.
int reportError(const char* format, const char* argument, int fatal, int askRetry);
