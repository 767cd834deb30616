// The program's installation of itself at every start: the installation
// directory, the copy of the running executable, the catalogue beside it, and
// the settings that remember both.
#pragma once

#include <cstddef>

#include "program/run_state.h"

// How the self-installation ended.
enum class InstallOutcome {
    Installed,  // the program and its catalogue are in place: the run goes on
    Declined,   // the installation directory dialog was cancelled, or a
                // read-only installation was handed to an elevated uninstaller
    Failed,     // a fatal error was shown (a newer installed program included)
};

// Settles installDir, updaterExePath and cataloguePath, copies the program and
// the catalogue there (the log window is already open and the run lock held)
// and writes "Version" and "InstallDir". A newer installed program is never
// replaced by this one: a run in `mode` Uninstall goes on without the copy,
// any other fails with a fatal error that names the installed version.
InstallOutcome selfInstall(RunMode mode);

// The machine's Program Files directory with a trailing backslash, followed by
// `subPath` when one is given. Returns 1; 0 once a fatal error was shown: a
// directory that is missing (or not named by the system at all), or a result
// that does not fit.
int programFilesDir(char* buffer, size_t size, const char* subPath);
template <size_t N>
int programFilesDir(char (&buffer)[N], const char* subPath) { return programFilesDir(buffer, N, subPath); }

// Whether a new file can be created in `dir`: a probe file of a new, unique
// name is made there with delete-on-close and is gone again when this
// returns; no existing file is opened.
int isWritableDir(const char* dir);

