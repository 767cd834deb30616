// The update pass: every chosen tool brought to its wanted state (removed,
// current, or downloaded and extracted afresh), then the program's own update,
// its login check shortcut and its registration.
#pragma once

// How a pass ended.
enum class PassOutcome {
    Done,                // every chosen tool was brought to its wanted state
    ToolsFailed,         // one or more tools failed (each reported, each as it was)
    Cancelled,           // Cancel in the log window, between tools
    SelectionCancelled,  // Cancel in the selection dialog: nothing was done
};

// Runs the pass; `interactive` (started without "-update") first shows the
// selection dialog.
PassOutcome runUpdatePass(int interactive);
