// The checks before a swap's renames begin: every place the staged version
// takes can take it, no path is too long or leads through a link, and every
// file to be replaced is free to go.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "update/staging_folder.h"
#include "update/staging_journal.h"

// A read-only flag taken off a file for the check, to be put back when the
// file stays where it is.
struct ClearedReadOnly {
    std::wstring path;
    DWORD attributes;
};

// Puts back the read-only flags noted in `cleared`.
void restoreReadOnly(const std::vector<ClearedReadOnly>& cleared);

// Every place the staged version takes below `tool` (long form, no final
// backslash, shown as `toolLength` characters) must fit a path the tools and
// the program can use.
int placesFit(const Staging& staging, const std::vector<StagedEntry>& entries, const std::wstring& tool,
              size_t toolLength);

// Whether `tool` or a level between it and the installation directory that
// holds the staging folder is a link (junction or symbolic link): a swap
// there would move and delete files of a folder elsewhere. Reported.
int reachedThroughLink(const Staging& staging, const std::wstring& tool);

// Every place the staged version takes in `tool` can take it: a file where a
// file goes and a folder where a folder goes, and every file to be replaced
// free to go (the locked-file question). A place whose old entry is already
// in "old" holds one made again since, which goes aside whole and so is
// checked like a folder that becomes a file. 1 when the renames may begin; 0
// after a report or Cancel, with read-only flags taken off noted in
// `cleared`.
int checkPlaces(const Staging& staging, const std::wstring& tool, const std::vector<StagedEntry>& entries,
                std::vector<ClearedReadOnly>& cleared);
