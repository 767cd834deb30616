// Splitting paths into drive, directory, name and extension, whether a
// relative path stays inside the folder it is joined to, and the path of the
// running executable as its command line names it.
#pragma once

#include <cstddef>
#include <string>

// Whether `c` separates path levels: the system takes a slash as it takes a
// backslash. A char argument is compared as it stands.
int isSeparator(wchar_t c);

// The length of the first `length` characters of `path` without the
// separators that end them; a lone separator stays.
size_t lengthWithoutFinalSeparators(const char* path, size_t length);

// `path` without the separators that end it; a lone separator stays.
std::wstring withoutFinalSeparators(std::wstring path);

// The length of the `length` characters of one path level at `level` without
// the dots and blanks that end them: the system trims those from every name,
// so "Tool. " and "Tool" are one folder, and ". " is no level at all.
size_t lengthWithoutTrailingDotsAndBlanks(const char* level, size_t length);
size_t lengthWithoutTrailingDotsAndBlanks(const wchar_t* level, size_t length);

// Whether `path` names one place whatever the current directory: a drive
// letter with its colon and a separator, or a network path (two separators
// and a server name). Empty text, "C:", "C:x", "\\x" or ".\x" depend on the
// current drive or directory. Zero for null.
int isFullPath(const char* path);

// Joins the components named in `selector` ("drive", "dir", "name", "type",
// searched as plain substrings) in that fixed order. A leading double quote of
// `path` and a trailing one of the result are dropped. Returns a static
// 260-byte buffer that the next call overwrites; empty text when a component
// or the joined result does not fit.
const char* pathPart(const char* path, const char* selector);

// Puts the program path from the process's command line into `buffer` (see
// ownPathFromCommandLine, with this process's module file). Returns 1; a path
// too long for the buffer leaves it empty and returns 0.
int readOwnExePath(char* buffer, size_t size);

// The program path of the command line `line`: the quoted first word without
// its quotes; unquoted, the shortest text up to a blank (or the end) that
// names `modulePath` (made full, ".exe" added or not, case ignored), since an
// unquoted path with blanks is started that way; else the text up to the
// first blank. 1, or 0 with an empty buffer when it does not fit.
int ownPathFromCommandLine(const char* line, const char* modulePath, char* buffer, size_t size);

// Non-zero when `path`, joined below a folder, names something inside that
// folder and no device: it is not rooted (no leading slash or backslash, so no
// network path either), holds no colon (drive, drive-relative or stream), and
// none of its components, split at slashes and backslashes, is made of dots
// and blanks with two or more dots (the system trims trailing dots and blanks,
// so "..." or ".. " steps up like "..") or names a DOS device (CON, PRN, AUX,
// NUL, COM1-COM9, LPT1-LPT9 and COM/LPT with a superscript 1, 2 or 3, in any
// case, with any extension and trailing blanks before it, as "aux.txt" or
// "Com1 .log"). Zero for null. The text is read in the ANSI code page.
int staysInsideFolder(const char* path);

// The same rules for a name in wide characters.
int staysInsideFolderW(const wchar_t* path);
