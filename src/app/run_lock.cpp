// The run lock: a named mutex in the session's namespace.
#include "app/run_lock.h"

#include <windows.h>

#include "ui/progress_window.h"

int takeRunLock()
{
    // Never closed: the lock ends with the process, also when it ends by exit().
    HANDLE lock = CreateMutexA(nullptr, FALSE, "Local\\Pellido.Run");
    if (!lock)
        return 1;
    DWORD waited = WaitForSingleObject(lock, 0);
    if (waited == WAIT_TIMEOUT) {
        logPrint("Waiting for another Pellido to finish ...\r\n", nullptr);
        do {
            if (cancelRequested())
                return 0;
            waited = WaitForSingleObject(lock, 100);
        } while (waited == WAIT_TIMEOUT);
    }
    // WAIT_ABANDONED: the other run died holding it; the lock is ours now.
    return 1;
}
