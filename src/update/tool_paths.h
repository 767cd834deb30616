// The paths of one tool during the update pass and the date its log line shows.
#pragma once

#include <cstddef>

// Puts installDir + destination + "\" into `toolDir` (one backslash between
// the two when destination begins with one) and toolDir + menu into
// `programPath` (toolDir itself when menu is null or empty). Both buffers hold
// `size` bytes. 0, with both emptied, when either path would not fit: a path
// is never cut, since removal deletes what toolDir names.
int makeToolPaths(const char* installDirectory, const char* destination, const char* menu,
                  char* toolDir, char* programPath, size_t size);

// Whether `folder` lies inside `installDirectory` (ending with a backslash),
// below it and not it, without a level that steps out or names a device: the
// only kind of folder a recorded tool folder may be before it is removed.
int isToolFolderIn(const char* installDirectory, const char* folder);

// " (" + at most 17 characters of `stamp` from its sixth on + ")": for
// "Wed, 21 Oct 2015 07:28:00 GMT" that is " (21 Oct 2015 07:28)". Returns a
// static 512-byte buffer that the next call overwrites.
const char* dateSuffix(const char* stamp);
