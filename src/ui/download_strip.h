// The download strip below the log: how far a download is, as a text and,
// with a known length, a bar, which the taskbar button shows too where the
// system offers that.
#pragma once

#include <windows.h>

// Main thread: posts a download's progress to the log dialog `dialog` (null:
// nothing happens): `received` bytes of `length` (negative: not known); a
// negative `received` hides the strip again. The caller never waits.
void postDownloadProgress(HWND dialog, long long received, long long length);

// User-interface thread, in the dialog's procedure: draws the strip when
// `message` is a posted progress. 1 when it was, 0 for any other message.
int takeDownloadProgress(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// User-interface thread, when the dialog has gone: lets go of the taskbar
// button and of COM, where a download had taken them.
void endDownloadStrip();
