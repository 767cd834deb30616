// Message boxes: the display of reportError (util/report.h).
#pragma once

#include <windows.h>

#include "util/report.h"

// Makes reportError show its messages in message boxes owned by the log window
// while it is a window (dialogOwner), without an owner otherwise. Called first
// thing at start.
void useMessageBoxes();

// The message box of one report (the display that useMessageBoxes installs):
// Retry/Cancel when `askRetry`, returning 1 for Retry; else OK, returning 0.
int showErrorBox(const char* text, int fatal, int askRetry);
