// Writing one archive entry to disk: a directory, or a file with the entry's
// attributes and times whose data is checked for length and checksum.
#pragma once

#include "archive/archive_reader.h"

// Writes entry `index` to the new file `targetPath` (wide, any form the system
// takes, the long one included), or creates the directory of a directory
// entry, creating missing levels. Returns a result code. A file that exists
// already, under any of its names, is never opened: archiveCreateFailed with
// ERROR_FILE_EXISTS. A file whose data failed is deleted again, so no cut or
// corrupt file stays behind; archiveCreateFailed leaves the platform's last
// error as CreateFileW set it.
int extractArchiveItem(ArchiveHandle* handle, int index, const wchar_t* targetPath);
