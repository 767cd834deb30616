// The archive file as minizip's reader sees it: opened for reading with read
// sharing and mapped into memory, so the reader's many small reads of headers
// cost a copy instead of a system call each.
#pragma once

#include "ioapi.h"

// Fills `functions` with the mapped-file functions for unzOpen2_64. Opening
// fails (null stream) when the file cannot be opened with read access, read
// sharing and OPEN_EXISTING; an empty file opens and reads nothing.
void fillArchiveFileFunctions(zlib_filefunc64_def* functions);
