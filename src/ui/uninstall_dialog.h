// The uninstall confirmation: the user agrees to remove the program and every
// tool, and chooses whether the tools' own settings go too.
#pragma once

#include <windows.h>

// The key of the tools' own settings, removed only when the user asks for it.
extern const char* const toolSettingsKey;

// Shows the confirmation modally, owned by the log window while it exists.
// Returns 1 after OK: when "Remove all Zorvatek program settings" was ticked,
// toolSettingsKey is gone by then, or "Failed to remove Zorvatek program
// settings" has been shown. Returns 0 after Cancel, and when the dialog
// cannot be shown, with nothing removed.
int confirmUninstall();

// The dialog procedure of the confirmation.
INT_PTR CALLBACK uninstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
