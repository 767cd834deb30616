// What the program records of each tool it installed, in the settings store:
// the one place that names a tool's values and reads, writes or deletes them.
// A tool's shortcuts carry its name in the Start menu, Startup and Quick
// Launch folders, so its name and its folder are all a removal needs.
#pragma once

#include <string>
#include <vector>

// Whether the tool is recorded as installed ("installed__" + name): a whole
// version, or one whose files were on their way in or partly removed.
int toolIsInstalled(const char* name);

// Whether the user removed the tool ("removed__" + name), so that the
// catalogue's "default" does not tick it again.
int toolWasRemoved(const char* name);

// The Last-Modified text recorded at the tool's last complete installation,
// the checksum of the archive it came from, and the folder recorded as the
// tool's own: each in the settings store's read buffer, valid until the next
// read of any setting; null when none is recorded.
const char* recordedStamp(const char* name);
const char* recordedChecksum(const char* name);
const char* recordedFolder(const char* name);

// Records `toolDir` as the tool's own folder. 1 when it is recorded.
int recordFolder(const char* name, const char* toolDir);

// Before a tool's files move in: its folder is recorded as its own, and a
// tool not yet installed is recorded as installed but incomplete, so that a
// run stopped from here on leaves a folder the program knows (the next run
// fetches it again, the uninstall removes it). 1 when both are recorded.
int recordInstalling(const char* name, const char* toolDir);

// Takes back recordInstalling for a first install whose files never moved
// in: the tool is as unknown as before.
void forgetInstalling(const char* name);

// After a complete extraction: the stamp, then the checksum (null: none was
// promised, any recorded one goes). 1 when all of it is recorded.
int recordInstalled(const char* name, const char* stamp, const char* checksum);

// A tool whose files may be partly gone stays installed but never passes for
// current. 1 when that holds afterwards (also when it was not installed).
int recordIncomplete(const char* name);

// The tool's files and shortcuts are gone: every value of it is deleted, and
// `byUser` records that the user removed it. 1 when that holds afterwards.
int recordRemoved(const char* name, int byUser);

// The user asked for the tool again: the removal no longer holds it back.
void clearRemoved(const char* name);

// Every tool the settings record as installed or as owning a folder, each
// name once, as this or an earlier version recorded it.
std::vector<std::string> recordedTools();
