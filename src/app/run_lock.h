// One run at a time per user session: two runs would share temp.zip, the
// tools' directories and the executable that a self-update replaces.
#pragma once

// Takes the session's run lock, held until the process ends. While another run
// holds it, logs "Waiting for another Pellido to finish ..." and waits. Returns
// 1 once the lock is held (also when the other run ended abnormally, or when no
// lock can be made at all), 0 when the user pressed Cancel while waiting.
int takeRunLock();
