// The reports of a silent login run: no question waits for a person who did
// not start anything, and what the user can act on is shown once, in one box
// at the end of the run, while the log (and its file) says everything.
#pragma once

// Makes reportError's display the silent run's: a question (a file in use)
// is answered Cancel and noted; an error is noted for the closing box; a
// fatal error is shown at once, after the notes so far.
void useQuietReports();

// Writes the run's notes into the log and, when some of them are errors the
// user can act on, shows them in one box. 1 when there was something to
// note, 0 for a run without failures.
int finishQuietReports();
