// The uninstallation: after the user's confirmation every setting, shortcut and
// registration of the program goes, the tools' directories and the program's
// own files go, and the command interpreter removes the running executable,
// its batch file and the installation directory (only when nothing else is
// left in it) once this process has ended.
#pragma once

#include <cstddef>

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

// Removes each tool's Startup and Quick Launch shortcut (an installed tool's
// whatever its flags, another's when its flag is set), the login check
// shortcut, the program's settings key, both Zorvatek Start menu folders and
// the Uninstall registration. Every step runs; only a settings key that
// cannot be deleted is reported.
void removeSettingsAndShortcuts();

// Non-zero when `directory` (made absolute against the current directory) lies
// below a drive or share root, so removing it cannot take a whole volume.
int removableDirectory(const char* directory);

// The batch file beside the catalogue, in the installation directory. 0 when
// it does not fit.
int removalBatchPath(char* path, size_t size);

// The text that the interpreter, reading a batch file in the OEM code page,
// takes for `directory` + `name` inside double quotes: the path in that code
// page with each "%" doubled, or else the same of the directory's short form.
// 0 when neither reads back exactly or the text does not fit.
int interpreterPathText(const char* directory, const char* name, char* text, size_t size);

// The batch file's lines: delete `exeName` in `directory`, trying again for a
// bounded time while it stays; then, in one last line, delete `batchName` and
// remove `directory` itself only when it is empty (no "/s"). 0 when a
// path cannot be written so that the interpreter reads it back, or the line
// does not fit.
int removalBatchLine(const char* directory, const char* exeName, const char* batchName, char* line, size_t size);

// Writes (or replaces) the batch file with `line`. 1 when written and closed.
int writeRemovalBatch(const char* batchPath, const char* line);
