// Starting programs: elevated through the shell, or as a plain process.
#pragma once

#include <cstddef>

// Asks the shell to run `program` with `parameters` elevated ("runas").
// Non-zero when the shell accepted the request; it does not wait.
int runElevated(const char* program, const char* parameters);

// Starts `commandLine` as a new process, its window shown when `show` is
// non-zero. Returns 0 when started (without waiting), else the Windows error code.
unsigned long runCommand(const char* commandLine, int show);

// The command tail (from a leading blank on) that has the command interpreter
// run `file` as one word whatever it holds ("&", "^", parentheses, blanks):
// " /d /v:off /s /c \"\"" + file + "\"\"", no AutoRun commands, no delayed
// expansion, the outer quotes alone stripped. 0 when it does not fit, or when
// `file` holds two "%" or more: the interpreter expands "%name%" on its
// command line and has no way to write a literal "%" there.
int interpreterCommandTail(const char* file, char* tail, size_t size);
