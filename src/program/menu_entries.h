// The program's own Start menu entries: the Zorvatek home page, and in the
// "Pellido" sub-folder the update, install, uninstall and help entries.
#pragma once

// Rewrites all of them, clearing the "Pellido" sub-folder first. Made after a
// fresh copy of the program into the installation directory and after a
// self-update.
void createUpdaterMenuEntries();
