// The archive file as minizip's reader sees it: opened for reading with read
// sharing and mapped into memory, so the reader's many small reads of headers
// cost a copy instead of a system call each.
#pragma once

#include "ioapi.h"

// The whole archive file as it is mapped, for the checks the reader does not
// make: where an entry's data may lie, and which headers are in ZIP64 form.
struct ArchiveBytes {
    const unsigned char* data;  // null for an empty file
    unsigned long long size;
};

// Fills `functions` with the mapped-file functions for unzOpen2_64. Opening
// fails (null stream) when the file cannot be opened with read access, read
// sharing and OPEN_EXISTING; an empty file opens and reads nothing. When the
// file opens, `bytes` (may be null) receives its mapping, valid until the
// reader closes the file.
void fillArchiveFileFunctions(zlib_filefunc64_def* functions, ArchiveBytes* bytes);
