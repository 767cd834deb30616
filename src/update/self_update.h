// Replacing the program's executable by a newer signed release from its home
// server. The running process goes on with its own code; the next start runs
// the new one.
#pragma once

// Deletes the old file of an earlier replacement (and then remakes the Start
// menu entries), asks the home server for its version and, when that is newer,
// installs the verified release by two renames. Failures of the download or the
// check show "Failed to retrieve new version from: %s" (only logged in a silent
// run) and change nothing; a release that failed its check is remembered by
// its digest, its signature's and its date, and is not taken (nor, where the
// server answers "not modified", downloaded) again while it is offered
// unchanged, whatever version text announces it.
void selfUpdate();
