// Files and directories by wide-character paths in the long form ("\\?\"):
// names that come from archives, which the ANSI code page may not hold, below
// a staging folder whose paths may pass MAX_PATH.
#pragma once

#include <string>

// `path` (ANSI code page) in wide characters; empty when it does not convert.
std::wstring widened(const char* path);

// The full, long form of `path` (ANSI code page): "\\?\" and the full path, or
// "\\?\UNC\" for a network path; a final backslash is kept. Empty when the
// path does not convert. Names joined to it must be in the system's own
// spelling already (backslashes, no "." or "..", no trailing dots or blanks):
// the long form takes every name as it stands.
std::wstring longPath(const char* path);

// `path` as a message shows it: without the long-form prefix, letters the
// ANSI code page lacks as '?'. For text only, never to open a file.
std::string shownPath(const std::wstring& path);

// Non-zero when `path` names a directory (not a file).
int isDirectoryW(const std::wstring& path);

// Creates `path` and every missing level above it. Non-zero when it is a
// directory afterwards.
int ensureDirectoryChainW(const std::wstring& path);

// Deletes everything below `directory` and the directory itself, without a
// word: read-only files too, linked directories unlinked and never entered.
// Non-zero when the directory is gone (or was never there).
int clearTree(const std::wstring& directory);

// The bytes of every file below `directory`, linked directories not entered;
// 0 for a directory that cannot be listed.
unsigned long long treeSize(const std::wstring& directory);
