// Message boxes (the display of reportError, util/report.h), window placement
// and the log font.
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

// Where centerWindow puts a window of the given rectangle on a screen of the
// given size: centred across, in the upper third down, quotients toward zero.
POINT centeredPosition(const RECT& window, int screenWidth, int screenHeight);

// Moves `window` to centeredPosition on the primary display and to the top of
// the Z order, without resizing, activating or showing it.
void centerWindow(HWND window);

// A font of `face` with cell height `height`; weight 900 when `bold`. The caller
// keeps it for the rest of the process.
HFONT makeFont(const char* face, int height, int bold, int italic, int underline);
