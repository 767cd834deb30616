// Zip entry names as the archive means them: decoded by the entry's UTF-8 flag
// (code page 437 otherwise), and turned into a relative path in the system's
// own spelling, or refused when the system cannot hold the name as it is.
#pragma once

#include <cstddef>
#include <string>

// Decodes the stored bytes of a name into `decoded` (`size` wide characters,
// always terminated). 1 on success; 0, with `decoded` empty, for bytes that
// are not valid UTF-8 when `utf8` is set or a name that does not fit.
int decodeEntryName(const char* stored, int utf8, wchar_t* decoded, size_t size);

// The decoded name as a path below the extraction folder, in the spelling the
// system keeps: components split at slashes and backslashes and joined by
// backslashes, the trailing dots and blanks the system trims removed, empty
// and "." components dropped; a directory entry's final separator is dropped
// too; empty text is the folder itself. 0 when the name is refused: one that
// leaves the folder or names a device, or one with a letter no file name may
// hold (controls, < > : " | ? *).
int entryPath(const wchar_t* name, std::wstring& path);
