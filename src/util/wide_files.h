// Files and directories by wide-character paths in the long form ("\\?\"):
// names that come from archives, which the ANSI code page may not hold, below
// a staging folder whose paths may pass MAX_PATH.
#pragma once

#include <windows.h>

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

// Non-zero when `path` names an existing file or directory.
int fileExistsW(const std::wstring& path);

// Non-zero when `path` names a directory (not a file).
int isDirectoryW(const std::wstring& path);

// Whether `a` and `b` name one place (long forms, case ignored).
int samePlaceW(const std::wstring& a, const std::wstring& b);

// Creates `path` and every missing level above it. Non-zero when it is a
// directory afterwards.
int ensureDirectoryChainW(const std::wstring& path);

// Whether a listing entry with these attributes and reparse tag (the
// dwReserved0 of WIN32_FIND_DATAW) leads elsewhere: a junction or a symbolic
// link, whose tag is a name surrogate. Other reparse points (cloud
// placeholders) are folders and files of their own. A reparse point whose tag
// the system does not tell (0, which Windows never reports for one) counts as
// a link: following it would be the one step that cannot be taken back.
int isLinkEntry(DWORD attributes, DWORD reparseTag);

// isLinkEntry for the existing `path` (long form, no final backslash); 0 when
// it is missing.
int isLinkW(const std::wstring& path);

// How a tree removal tells of what stays.
enum TreeReport {
    treeSilent,    // nothing shown; every entry is tried
    treeReported,  // "Failed to remove directory: %s" for each level that stays; stops at the first failure
};

// Deletes everything below `directory` (long form) and the directory itself:
// read-only, hidden and system files too, walked by the wide names the
// listing gives. A link (junction or symbolic link), inside the tree or the
// tree itself, is unlinked, never entered, and its target keeps its
// attributes. Non-zero when the directory is gone. A directory that is
// missing counts as gone when silent, and as a failure (reported under
// `given`) when reported; `given`, when not null, names the top level in the
// report as the caller knows it.
int removeTreeW(const std::wstring& directory, TreeReport report, const char* given);

// Deletes everything below `directory` and the directory itself, without a
// word (removeTreeW, silent). Non-zero when the directory is gone (or was
// never there).
int clearTree(const std::wstring& directory);

// The bytes of every file below `directory`, linked directories not entered;
// 0 for a directory that cannot be listed.
unsigned long long treeSize(const std::wstring& directory);
