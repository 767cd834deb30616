// Message boxes: the display of reportError (util/report.h).
#pragma once

#include <windows.h>

#include "util/report.h"

// Makes reportError show its messages in message boxes owned by the log window
// while it is a window (dialogOwner), without an owner otherwise. Called first
// thing at start.
void useMessageBoxes();
