// The program's presence in the system: the Startup shortcut that checks for
// updates at login, and the entry in the list of installed software.
#pragma once

// The login check step of an interactive run: creates (replacing) or deletes
// the Startup shortcut "Pellido Check for updates" as loginCheck says.
void applyLoginCheck();

// Writes the program's values under the current user's Uninstall key: its
// name, version, addresses and commands (uninstall, quiet uninstall, modify),
// the installation date it first recorded, and the directory's size in KB.
void writeRegistration();
