// Directory creation and removal, existence tests for files and directories,
// and the attributes of the program's own copies.
#pragma once

// Creates every missing level of `path`, whose separators may be backslashes
// or slashes (the first level, normally the drive, is never created). Returns non-zero when `path` is a directory afterwards.
int ensureDirectoryChain(const char* path);

// Makes sure the directory of `filePath` exists. Non-zero when it does afterwards.
int ensureParentDirectory(const char* filePath);

// Non-zero when `path` names an existing directory.
int isDirectory(const char* path);

// Non-zero when `path` names an existing file or directory.
int fileExists(const char* path);

// Copies `from` to `to` like CopyFileA and leaves the copy without the
// read-only attribute a copy from a CD, an image or a read-only share carries,
// so the program can later replace or delete it. 1 when the copy is there and
// writable; 0 when the copy failed or stayed read-only.
int copyWritable(const char* from, const char* to, int failIfExists);

// Clears the read-only attribute of `path`, leaving the others. 1 when the file
// exists and is not read-only afterwards.
int clearReadOnly(const char* path);

// Deletes everything below `directory` (read-only, hidden and system files
// included) and then the directory itself, walking the listing by its wide
// names so that no entry is ever reached under a name converted to the code
// page. Returns 1 only when the directory is gone; otherwise shows "Failed to
// remove directory: %s" for each level that stayed and returns 0. Only a full
// path ("X:\..." or "\\server\...") is taken: an empty or relative one fails
// that way without touching anything. A linked directory (junction or
// symbolic link), inside the tree or the tree itself, is unlinked, never
// entered, and a link's target never gets its attributes changed.
int removeTree(const char* directory);
