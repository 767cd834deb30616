// Unpacking a downloaded tool archive into an empty folder.
#pragma once

// Extracts every entry of the archive at `archivePath` into `destination` (an
// existing, empty directory ending with a backslash), each file under the
// name the archive means (see entry_name.h). Reports each failure itself and
// returns 1 when every entry was extracted, 0 otherwise; the caller removes
// what a failed extraction left.
int extractArchive(const char* archivePath, const char* destination);
