// The uninstall confirmation: the user agrees to remove the program and every
// tool, and chooses whether the tools' own settings go too.
#pragma once

#include <windows.h>

// What the user answered.
enum class UninstallAnswer {
    Cancel,                  // also when the dialog cannot be shown
    Remove,                  // OK with "Remove all Zorvatek program settings" not ticked
    RemoveWithToolSettings,  // OK with it ticked
};

// Shows the confirmation modally, owned by the log window while it exists.
// Removes nothing itself.
UninstallAnswer confirmUninstall();

// The dialog procedure of the confirmation.
INT_PTR CALLBACK uninstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
