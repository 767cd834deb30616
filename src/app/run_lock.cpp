// The run lock: a named mutex in the session's namespace, and a lock file in
// the installation directory for the runs of other sessions.
#include "app/run_lock.h"

#include <windows.h>

#include <string>

#include "program/install_files.h"
#include "shell/settings.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/wide_files.h"


namespace {

// The directory whose lock this process holds (long form), empty while none.
std::wstring lockedDirectory;

void announceWaiting(int& announced)
{
    if (!announced)
        logPrint("Waiting for another Pellido to finish ...\r\n", nullptr);
    announced = 1;
}

// Opens the lock file of `directory`; INVALID_HANDLE_VALUE with the last error
// when it cannot be had now.
HANDLE openLockFile(const std::wstring& directory)
{
    // Hidden and deleted with its last handle: the system closes it when the
    // process ends in any way, so a run that died leaves no lock behind.
    return CreateFileW((directory + L"\\" + widened(installFileName(InstallFile::lock))).c_str(), GENERIC_READ | GENERIC_WRITE,
                       0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// 1 held; 0 after Cancel or a failure (reported); -1 when the lock cannot be
// made because the directory is missing (`quietWhenMissing`) or takes no new
// file at all: then no run can stage, move or delete anything there either.
int lockDirectory(const char* directory, int& announced, int quietWhenMissing)
{
    std::wstring place = withoutFinalSeparators(longPath(directory));
    if (!place.empty() && !lockedDirectory.empty() &&
        CompareStringOrdinal(place.c_str(), -1, lockedDirectory.c_str(), -1, TRUE) == CSTR_EQUAL)
        return 1;
    std::wstring lockPath = place + L"\\" + widened(installFileName(InstallFile::lock));
    for (;;) {
        // Never closed: the lock ends with the process, also when it ends by exit().
        HANDLE lock = place.empty() ? INVALID_HANDLE_VALUE : openLockFile(place);
        if (lock != INVALID_HANDLE_VALUE) {
            lockedDirectory = place;
            return 1;
        }
        DWORD error = GetLastError();
        // Access is denied to a lock file that its ended run's close is still
        // deleting, and to any new file in a directory that takes none.
        int held = error == ERROR_SHARING_VIOLATION ||
                   (error == ERROR_ACCESS_DENIED && GetFileAttributesW(lockPath.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!held) {
            if (error == ERROR_ACCESS_DENIED ||
                (quietWhenMissing && (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND)))
                return -1;
            reportError("Failed to lock the installation directory: %s", directory, 0, 0);
            return 0;
        }
        announceWaiting(announced);
        if (cancelRequested())
            return 0;
        Sleep(100);
    }
}

}  // namespace

int takeRunLock()
{
    int announced = 0;
    // Never closed: the lock ends with the process, also when it ends by exit().
    HANDLE lock = CreateMutexA(nullptr, FALSE, "Local\\Pellido.Run");
    if (!lock) {
        reportError("Failed to lock the installation directory: %s", "Local\\Pellido.Run", 0, 0);
        return 0;
    }
    DWORD waited = WaitForSingleObject(lock, 0);
    if (waited == WAIT_TIMEOUT) {
        announceWaiting(announced);
        do {
            if (cancelRequested())
                return 0;
            waited = WaitForSingleObject(lock, 100);
        } while (waited == WAIT_TIMEOUT);
    }
    // WAIT_ABANDONED: the other run died holding it; the lock is ours now.

    // The directory the settings name, before this run installs anything
    // there: a run of another session may be working in it.
    const char* recorded = readSetting("InstallDir");
    if (!recorded || !recorded[0])
        return 1;
    std::string directory = recorded;  // the store's buffer is overwritten by its next read
    return lockDirectory(directory.c_str(), announced, 1) != 0;
}

int takeInstallationLock(const char* directory)
{
    int announced = 0;
    return lockDirectory(directory, announced, 0) != 0;
}
