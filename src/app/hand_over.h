// The hand-over: what the running program cannot remove itself (its own
// executable, then the batch file and the installation directory) is left to
// the command interpreter, which finishes once this process has ended.
#pragma once

#include <windows.h>

#include <cstddef>

// What the hand-over needs, settled before anything is removed, so that a
// directory the interpreter cannot be given loses nothing.
struct HandOver {
    char interpreter[MAX_PATH];
    char batchPath[MAX_PATH];
    char batchLine[8 * MAX_PATH];
    char commandLine[2 * MAX_PATH];
};

// Settles everything the hand-over needs before anything is removed: an
// interpreter, a removable and writable installation directory, and a batch
// line whose paths the interpreter reads back exactly. 0 when any is missing.
int prepareHandOver(HandOver& handOver);

// Starts the interpreter with the environment and the inheritable handles of
// this process, in the system directory: a current directory inside the
// installation directory would keep it from being removed. Does not wait.
// Non-zero when started.
int startInterpreter(HandOver& handOver);

// Non-zero when `directory` (made absolute against the current directory) lies
// below a drive or share root, so removing it cannot take a whole volume.
int removableDirectory(const char* directory);

// The batch file beside the catalogue, in the installation directory. 0 when
// it does not fit.
int removalBatchPath(char* path, size_t size);

// The text that the interpreter, reading a batch file in the OEM code page,
// takes for `directory` + `name` inside double quotes: the path in that code
// page with each "%" doubled, or else the same of the directory's short form.
// 0 when neither reads back exactly or the text does not fit.
int interpreterPathText(const char* directory, const char* name, char* text, size_t size);

// The batch file's lines: delete `exeName` in `directory`, trying again for a
// bounded time while it stays; then, in one last line, delete `batchName` and
// remove `directory` itself only when it is empty (no "/s"). 0 when a
// path cannot be written so that the interpreter reads it back, or the line
// does not fit.
int removalBatchLine(const char* directory, const char* exeName, const char* batchName, char* line, size_t size);

// Writes (or replaces) the batch file with `line`. 1 when written and closed.
int writeRemovalBatch(const char* batchPath, const char* line);
