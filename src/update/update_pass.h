// The update pass: every chosen tool brought to its wanted state (removed,
// current, or downloaded and extracted afresh), then the program's own update,
// its login check shortcut and its registration.
#pragma once

// Runs the pass; `interactive` (started without "-update") first shows the
// selection dialog, whose Cancel ends the process with exit code 0. Always 1.
int runUpdatePass(int interactive);
