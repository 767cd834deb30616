// Unpacking a downloaded tool archive into the tool's directory.
#pragma once

// Extracts every entry of the archive at `archivePath` into `destination` (an
// existing directory ending with a backslash), replacing files of an earlier
// installation. Reports each failure itself; asks Retry/Cancel for a locked
// file. Returns 1 when every entry was extracted, 0 otherwise; entries written
// before a failure stay.
int extractArchive(const char* archivePath, const char* destination);

