// The uninstallation: after the user's confirmation every setting, shortcut and
// registration of the program goes, and the command interpreter removes the
// installation directory once this process has ended.
#pragma once

#include <cstddef>

// Takes the run lock, asks for confirmation and removes everything. Ends the
// process: with exit code 1 after Cancel (nothing removed), with 0 as soon as
// the command interpreter has been started on the removal batch file. Returns
// only after "Failed to remove program directory", with settings and shortcuts
// gone.
void uninstallAll();

// Removes the program's settings key, both Zorvatek Start menu folders, each
// tool's Startup and Quick Launch shortcut whose entry flag is set, the login
// check shortcut and the Uninstall registration. Every step runs; only a
// settings key that cannot be deleted is reported.
void removeSettingsAndShortcuts();

// Non-zero when `directory` (made absolute against the current directory) lies
// below a drive or share root, so removing it cannot take a whole volume.
int removableDirectory(const char* directory);

// The batch file beside the catalogue: cataloguePath without its extension,
// then ".bat". 0 when it does not fit.
int removalBatchPath(char* path, size_t size);

// Writes (or replaces) the batch file whose one line removes `directory` with
// everything below it. 1 when written and closed; 0 otherwise.
int writeRemovalBatch(const char* batchPath, const char* directory);

// The interpreter's command line: " /c", a blank and the batch file's short
// path, or its full path in double quotes when no short form without blanks
// can be had. 0 when it does not fit.
int interpreterCommandLine(const char* batchPath, char* commandLine, size_t size);
