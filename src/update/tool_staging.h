// A tool's new version is extracted into a staging folder of the installation
// directory and moved into the tool's directory by renames on that volume, so
// that wherever a run fails or is stopped the directory holds one whole
// version: the old one, or the new one.
#pragma once

// Clears what an earlier run left in the staging folder below
// `installDirectory` (ending with a backslash). Where that run had begun to
// move a new version in, the move is completed first, asking about a locked
// file like an update; where it cannot be, it is taken back, so the tool is
// one version again. A file made again since at a place whose old file was
// already aside is kept beside it ("<name>.recovered"). A move that can go
// neither way, or whose journal is missing or names no tool folder, is
// reported and set aside below the staging folder, never deleted; later runs
// try it again without a box (a line in the log while it stays), so one
// stuck tool never holds up the others. 1 when the staging folder is free
// for a new swap; 0 when it is not (reported).
int recoverStaging(const char* installDirectory);

// Extracts the archive into the staging folder with every check of the
// extraction, checks that every file it replaces in `toolDir` (ending with a
// backslash) can be replaced (the locked-file question), and moves the new
// files in, keeping the replaced ones aside until all are in. A folder that
// became a file, or the other way round, goes aside whole. Files of the old
// version that the archive lacks stay. A tool without a directory gets it in
// one rename, whole, its missing parent levels made first (and removed again
// when it fails). Nothing is moved through a linked folder. 1 when the new
// version is in place; 0 after a report, the tool's directory then as it was.
int installStaged(const char* archivePath, const char* installDirectory, const char* toolDir);

// Whether `toolDir` may receive a tool's first install: missing, or an empty
// directory. A folder that holds anything is the user's, not one this program
// made, and a tool folder is removed whole; so it is refused with a report
// naming it, and nothing in it is touched. 1 when free.
int isFreeForFirstInstall(const char* toolDir);
