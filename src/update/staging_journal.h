// What a swap writes down so that a stopped run can be finished: the tool's
// directory in its journal, and the staged version's entries in its list.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "update/staging_folder.h"

// One file or folder of the staged version, relative to "new".
struct StagedEntry {
    std::wstring path;
    int folder;
};

// The staged tree, each folder before its content, names in a fixed order so
// that a run and the one that finishes it walk alike. 0 when a folder could
// not be listed to its end: a swap of part of the version would pass for the
// whole one, and its rest would be deleted with the staging folder.
int listStaged(const std::wstring& base, const std::wstring& relative, std::vector<StagedEntry>& entries);

// Writes `toolDir` into a new journal, written through. 0 when it could not
// be, or a journal was there already.
int writeJournal(const Staging& staging, const char* toolDir);

// The tool's directory the journal names, in `toolDir`. 0 when there is no
// journal, or it is empty or too long (`toolDir` then empty).
int readJournal(const Staging& staging, char (&toolDir)[MAX_PATH]);

// Records the staged version's entries in "list", one a line ('d' for a
// folder, 'f' for a file, then the path below "new"), written through before
// the renames begin.
int writeList(const Staging& staging, const std::vector<StagedEntry>& entries);

// The entries "list" records, in the order of the walk. 0 when there is no
// list (a swap of an earlier version of the program, or one stopped before
// its renames) or it is damaged: a path that would leave the tool's folder
// is never trusted.
int readList(const Staging& staging, std::vector<StagedEntry>& entries);

enum Target { trusted, removedSince, untrusted };

// What a journal's `toolDir` names, made full first (so "..", "." and
// trailing dots are resolved before the check, not after): a tool directory
// strictly below the installation directory that holds the staging folder and
// outside that folder, existing and no link (`trusted`, its long form in
// `tool`); such a place that no longer exists (`removedSince`); or anything
// else, which this program would never have written (`untrusted`).
Target journalTarget(const Staging& staging, const char* toolDir, std::wstring& tool);
