// The installation directory dialog of a first start: the proposed directory
// in an edit field, OK, Cancel and Browse... for the folder browser.
#pragma once

#include <cstddef>

enum InstallDirAnswer {
    installDirCancelled = 0,
    installDirChosen = 1,   // `dir` holds the edit field's text
    installDirTooLong = 2,  // the text did not fit `dir`; `dir` holds its beginning
};

// Shows the dialog modally, owned by the log window while it exists, with
// `dir` (a buffer of `size` bytes) proposed. A dialog that cannot be shown at
// all leaves the proposal and counts as chosen.
InstallDirAnswer askInstallDir(char* dir, size_t size);
