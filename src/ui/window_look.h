// Window placement, fonts and the common controls shared by the program's
// dialogs.
#pragma once

#include <windows.h>

// Where centerWindow puts a window of the given rectangle on a screen of the
// given size: centred across, in the upper third down, quotients toward zero.
POINT centeredPosition(const RECT& window, int screenWidth, int screenHeight);

// Moves `window` to centeredPosition on the primary display and to the top of
// the Z order, without resizing, activating or showing it.
void centerWindow(HWND window);

// A font of `face` with cell height `height`; weight 900 when `bold`. The caller
// keeps it for the rest of the process.
HFONT makeFont(const char* face, int height, int bold, int italic, int underline);

// Registers the common controls' window classes (tooltips, progress bars),
// loading their library from the system directory on the first call; later
// calls do nothing. Any thread.
void loadCommonControls();
