// The update pass: every chosen tool brought to its wanted state (removed,
// current, or downloaded and extracted afresh), then the program's own update,
// its login check shortcut and its registration.
#pragma once

// How a pass ended.
enum class PassOutcome {
    Done,                // every chosen tool was brought to its wanted state
    ToolsFailed,         // one or more tools failed (each reported, each as it was)
    Cancelled,           // Cancel in the log window, between tools
};

// Runs the pass over the entries as they are chosen. `interactive` (started
// without "-update"): the user chose them in the selection dialog, which the
// caller showed before, and the pass ends with the login check's shortcut.
PassOutcome runUpdatePass(int interactive);
