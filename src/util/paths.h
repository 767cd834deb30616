// Splitting paths into drive, directory, name and extension, and the path of
// the running executable as its command line names it.
#pragma once

#include <cstddef>

// Joins the components named in `selector` ("drive", "dir", "name", "type",
// searched as plain substrings) in that fixed order. A leading double quote of
// `path` and a trailing one of the result are dropped. Returns a static
// 260-byte buffer that the next call overwrites; empty text when a component
// or the joined result does not fit.
const char* pathPart(const char* path, const char* selector);

// Puts the program path from the process's command line into `buffer` (the
// quoted first word without its quotes, or the text up to the first blank).
// Returns 1; a path too long for the buffer leaves it empty and returns 0.
int readOwnExePath(char* buffer, size_t size);
