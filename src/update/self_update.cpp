// The self-update: "Pellido/version", "Pellido/Pellido_x64.exe" and its
// signature "Pellido/Pellido_x64.exe.sig" on the home server.
#include "update/self_update.h"

#include <windows.h>

#include "program/identity.h"
#include "program/install_files.h"
#include "program/menu_entries.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "update/release_check.h"
#include "util/files.h"
#include "util/log.h"
#include "util/report.h"
#include "util/text.h"
#include "web/fetcher.h"

namespace {

// Puts the checked release, held open by `release`, in place of the installed
// executable, whose file stays as `oldPath`. The release moves through its
// handle, which no one else could write, rename or delete since its check. Wherever the process is stopped on the way,
// an executable is under the installed name, the one the Start menu entries
// and the login shortcut start: the old file is first copied to `oldPath`,
// then the new file takes the installed name in one step. (A copy, not a
// second link to the same file: while the old program runs, a link to its file
// may be as undeletable as the file, and the next run could not remove it.)
// 1 when the new file is in place; otherwise the installed executable is as it
// was.
int replaceInstalled(HANDLE release, const char* oldPath)
{
    // An installation copied read-only by an earlier version could be neither
    // replaced nor renamed over, and its copy would carry the attribute along.
    clearReadOnly(updaterExePath);
    if (!copyWritable(updaterExePath, oldPath, 0))
        return 0;
    if (renameHeldRelease(release, updaterExePath, 1))
        return 1;
    // A system that lets a running program's file be renamed but not replaced
    // gets two renames instead: the installed name is missing only between
    // them, and the first is undone when the second fails.
    if (!MoveFileExA(updaterExePath, oldPath, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(oldPath);
        return 0;
    }
    if (!renameHeldRelease(release, updaterExePath, 0)) {
        MoveFileA(oldPath, updaterExePath);
        return 0;
    }
    return 1;
}

// The settings value that remembers the version text of a release whose
// check refused it: up to 64 MiB, it is not fetched again at every run, only
// once the home server offers another text.
const char refusedVersionSetting[] = "RefusedVersion";

enum class ReleaseResult { Installed, NotFetched, Refused, NotPlaced };

// Downloads the release to `newPath`, checks it and puts it in place of the
// installed executable, which stays as `oldPath`. Installed when the new file
// is in place; otherwise the installed executable is as it was and `newPath`
// is gone, and Refused tells a release that failed its check.
ReleaseResult installRelease(const char* newPath, const char* oldPath)
{
    unsigned char signature[webTextSize];
    unsigned long signatureSize = 0;
    if (!webDownload("Pellido/Pellido_x64.exe", newPath, maxReleaseBytes) ||
        !webReadBytes("Pellido/Pellido_x64.exe.sig", reinterpret_cast<char*>(signature),
                      sizeof signature, &signatureSize)) {
        DeleteFileA(newPath);
        return ReleaseResult::NotFetched;
    }
    // Opened once and held from the check to the rename, so what is checked
    // is what takes the installed name, whoever else can write the directory.
    HANDLE release = openRelease(newPath);
    ReleaseResult result = ReleaseResult::NotPlaced;
    if (release != INVALID_HANDLE_VALUE) {
        if (!acceptHeldRelease(release, signature, signatureSize, updateKey))
            result = ReleaseResult::Refused;
        else if (replaceInstalled(release, oldPath))
            result = ReleaseResult::Installed;
        CloseHandle(release);
    }
    if (result != ReleaseResult::Installed)
        DeleteFileA(newPath);
    return result;
}

// Reports a release that did not take the installed name: a silent run only
// logs it (the next run, or another version, may do better), any other run
// shows it. A release refused by its check is remembered, so the same text
// costs no second download.
void reportFailedRelease(ReleaseResult result, const char* offered)
{
    if (result == ReleaseResult::Refused && !writeSetting(refusedVersionSetting, offered))
        logPrint("\r\nThe refused version could not be recorded.\r\n", nullptr);
    if (quietRun) {
        logPrint("Failed to retrieve new version from: %s\r\n", updaterHost);
        return;
    }
    reportError("Failed to retrieve new version from: %s", updaterHost, 0, 0);
}

// Reads the offered version into `offered` (webTextSize bytes), trimmed. 0
// when there is none, or when the object does not fit the buffer: its
// beginning is then no version but a piece of something else.
int readOfferedVersion(char* offered)
{
    unsigned long length = 0;
    if (!webReadBytes("Pellido/version", offered, webTextSize - 1, &length) || length == webTextSize - 1)
        return 0;
    offered[length] = '\0';
    trimVersionText(offered);
    return 1;
}

// Says in the log why the home server was refused, when it was refused for a
// reason the user can act on (a certificate the system did not accept).
void logRefusal()
{
    if (const char* reason = webFailureText(webFailure())) {
        logPrint("\r\nPellido's home server %s was refused: ", updaterHost);
        logPrint("%s\r\n", reason);
    }
}

}  // namespace

void selfUpdate()
{
    char oldPath[MAX_PATH];
    char newPath[MAX_PATH];
    if (!installFilePath(oldPath, installDir, InstallFile::selfUpdateOld) ||
        !installFilePath(newPath, installDir, InstallFile::selfUpdateNew))
        return;

    // Deleting the old file is how the first run after a replacement knows
    // itself. A read-only one (copied so by an earlier version) is made
    // deletable first; one that still stays is overwritten by the next
    // replacement rather than standing in its way.
    clearReadOnly(oldPath);
    if (DeleteFileA(oldPath))
        createUpdaterMenuEntries();
    // A download cut short by the end of an earlier run.
    DeleteFileA(newPath);

    webOpen(updaterHost);
    char offered[webTextSize];
    if (readOfferedVersion(offered)) {
        const char* stored = readSetting("Version");
        int newer = offeredIsNewer(stored ? stored : programVersion, offered);
        const char* refused = readSetting(refusedVersionSetting);
        if (newer && refused && lstrcmpA(refused, offered) == 0) {
            // Refused before, and offered unchanged: no second download.
            logPrint("\r\nPellido version %s was refused before; it is not fetched again.\r\n", offered);
        } else if (newer) {
            logPrint("\r\nUpdating Pellido to version: %s\r\n", offered);
            ReleaseResult result = installRelease(newPath, oldPath);
            if (result != ReleaseResult::Installed) {
                logRefusal();
                reportFailedRelease(result, offered);
            }
            // A silent run's failure stays in the log; anything else is news.
            if (result == ReleaseResult::Installed || !quietRun)
                revealProgressWindow();
        }
    } else {
        // An unreachable home server is no news at a login; a server the
        // system refused to trust is, or the program never updates again.
        logRefusal();
    }
    webClose();
}
