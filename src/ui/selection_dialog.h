// The program selection dialog: the user ticks the tools to install or keep,
// their Startup and Quick Launch shortcuts, and the login check.
#pragma once

#include <windows.h>

// Shows the dialog modally, owned by the log window while it exists. Returns 1
// after OK (the entries' flags and loginCheck updated) and 0 after Cancel, the
// close box or Escape (nothing changed). A dialog that cannot be created also
// gives 1, with every flag as loaded.
int showSelectionDialog();

// The dialog procedure of the selection dialog.
INT_PTR CALLBACK selectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A tooltip window that shows `text` (line breaks kept) while the mouse rests on
// `control`. The tooltip belongs to the control's window and ends with it.
HWND addTooltip(HWND control, const char* text);
