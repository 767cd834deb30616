// The program's own Start menu entries: the Zorvatek home page, and in the
// "Pellido" sub-folder the update, install, uninstall and help entries; and
// the help page the selection's Help button opens.
#pragma once

#include <windows.h>

// Rewrites all of them, clearing the "Pellido" sub-folder first. Made after a
// fresh copy of the program into the installation directory and after a
// self-update.
void createUpdaterMenuEntries();

// Opens the program's web page on the home server with the shell, in the
// browser the user has chosen; `owner` owns any window the shell shows.
void openHelpPage(HWND owner);
