// Starting programs: elevated through the shell, or as a plain process.
#pragma once

// Asks the shell to run `program` with `parameters` elevated ("runas").
// Non-zero when the shell accepted the request; it does not wait.
int runElevated(const char* program, const char* parameters);

// Starts `commandLine` as a new process, its window shown when `show` is
// non-zero. Returns 0 when started (without waiting), else the Windows error code.
unsigned long runCommand(const char* commandLine, int show);
