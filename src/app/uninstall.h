// The uninstallation: after the user's confirmation every setting, shortcut and
// registration of the program goes, the tools' directories and the program's
// own files go, and the command interpreter removes the running executable,
// its batch file and the installation directory (only when nothing else is
// left in it) once this process has ended (app/hand_over.h).
#pragma once

// How an uninstallation ended.
enum class UninstallOutcome {
    Cancelled,   // the user declined the confirmation: nothing was removed
    HandedOver,  // everything is removed or handed to the command interpreter,
                 // which waits for this process to end
    Failed,      // "Failed to remove program directory" was shown
};

// Run under the run lock the entry point holds. Makes sure the hand-over can
// be made (an interpreter, a removable and writable directory, paths the
// interpreter reads back exactly); otherwise shows "Failed to remove program
// directory" and returns Failed with nothing removed. Then asks for
// confirmation (not when `quiet`) and removes everything, the log file
// included (closed first). HandedOver: the caller must end the process at once,
// since the interpreter deletes the running executable.
UninstallOutcome uninstallAll(int quiet);

// Removes each tool's Startup and Quick Launch shortcut (a tool the settings
// record as installed whatever its flags and whether the catalogue still
// lists it, another's when its flag is set), the login check
// shortcut, the program's settings key, both Zorvatek Start menu folders and
// the Uninstall registration. Every step runs; only a settings key that
// cannot be deleted is reported.
void removeSettingsAndShortcuts();
