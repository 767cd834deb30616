// The self-update: "Pellido/version", "Pellido/Pellido_x64.exe" and its
// signature "Pellido/Pellido_x64.exe.sig" on the home server.
#include "update/self_update.h"

#include <windows.h>

#include <cstring>

#include "program/identity.h"
#include "program/install_files.h"
#include "program/menu_entries.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "update/release_check.h"
#include "update/version_text.h"
#include "util/files.h"
#include "util/log.h"
#include "util/report.h"
#include "util/sha256.h"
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

// A release its check refused is remembered by what was refused, not by the
// version text it was offered under: the SHA-256 of the executable and of
// the signature beside it ("RefusedRelease", the two in hex with a blank
// between), and the executable's Last-Modified text
// ("RefusedReleaseModified"). While the home server offers the same pair it is
// not taken again, and a server that answers a conditional request does not
// even send it again (up to 64 MiB at every login); a different file under the
// same text (an upload that was not finished, a stale cache) is fetched.
const char refusedReleaseSetting[] = "RefusedRelease";
const char refusedModifiedSetting[] = "RefusedReleaseModified";
// An earlier version remembered the refused version text, which kept a mended
// release under the same text out for good.
const char refusedVersionSetting[] = "RefusedVersion";

enum { digestTextSize = 2 * sha256Size + 1 };

// The SHA-256 of `size` bytes at `data` as hex into `text`. 1 on success.
int digestText(const void* data, size_t size, char (&text)[digestTextSize])
{
    Sha256 digest = {};
    unsigned char value[sha256Size];
    if (!sha256Begin(digest))
        return 0;
    int added = sha256Add(digest, data, size);
    if (!sha256End(digest, value) || !added)
        return 0;
    sha256Text(value, text);
    return 1;
}

// What was refused together with the signature whose digest is `signature`:
// the executable's digest into `program` and its Last-Modified text into
// `modified` (webTextSize bytes). Both stay empty when nothing was refused
// with that signature.
void readRefusal(const char* signature, char (&program)[digestTextSize], char* modified)
{
    program[0] = '\0';
    modified[0] = '\0';
    const char* recorded = readSetting(refusedReleaseSetting);
    if (!recorded || strlen(recorded) != 2 * (digestTextSize - 1) + 1 || recorded[digestTextSize - 1] != ' ' ||
        lstrcmpiA(recorded + digestTextSize, signature) != 0)
        return;
    memcpy(program, recorded, digestTextSize - 1);
    program[digestTextSize - 1] = '\0';
    const char* since = readSetting(refusedModifiedSetting);
    if (since)
        copyText(modified, webTextSize, since);
}

// Remembers a refused release. The date goes first and comes back last, so a
// stop in between leaves a record without one: that costs a download, never a
// skipped release.
void recordRefusal(const char* program, const char* signature, const char* modified)
{
    char text[2 * digestTextSize];
    deleteSetting(refusedModifiedSetting);
    if (!copyText(text, program) || !appendText(text, " ") || !appendText(text, signature) ||
        !writeSetting(refusedReleaseSetting, text) || (modified[0] && !writeSetting(refusedModifiedSetting, modified)))
        logPrint("\r\nThe refused version could not be recorded.\r\n", nullptr);
}

enum class ReleaseResult { Installed, NotFetched, Refused, RefusedBefore, NotPlaced };

// Downloads the release to `newPath`, checks it and puts it in place of the
// installed executable, which stays as `oldPath`. Installed when the new file
// is in place; otherwise the installed executable is as it was and `newPath`
// is gone: Refused tells a release that failed its check (now remembered),
// RefusedBefore one that failed it before and is offered unchanged.
ReleaseResult installRelease(const char* newPath, const char* oldPath)
{
    // The signature first: it is small, and it tells whether the executable
    // on offer could be the one refused before.
    unsigned char signature[webTextSize];
    unsigned long signatureSize = 0;
    char signatureDigest[digestTextSize];
    if (!webReadBytes("Pellido/Pellido_x64.exe.sig", reinterpret_cast<char*>(signature), sizeof signature,
                      &signatureSize) ||
        !digestText(signature, signatureSize, signatureDigest))
        return ReleaseResult::NotFetched;
    char refusedProgram[digestTextSize];
    char refusedModified[webTextSize];
    readRefusal(signatureDigest, refusedProgram, refusedModified);

    WebDownload download;
    download.maxBytes = maxReleaseBytes;
    download.hash = true;
    if (refusedProgram[0] && refusedModified[0])
        download.ifModifiedSince = refusedModified;
    if (!webDownloadTo("Pellido/Pellido_x64.exe", newPath, download)) {
        DeleteFileA(newPath);
        return download.notModified ? ReleaseResult::RefusedBefore : ReleaseResult::NotFetched;
    }
    char programDigest[digestTextSize];
    sha256Text(download.sha256, programDigest);
    // A server that ignores the condition (or gives no date) sends the same
    // bytes again: known by their digest, they are refused without a second
    // report.
    if (refusedProgram[0] && lstrcmpiA(programDigest, refusedProgram) == 0) {
        DeleteFileA(newPath);
        return ReleaseResult::RefusedBefore;
    }
    // Opened once and held from the check to the rename, so what is checked
    // is what takes the installed name, whoever else can write the directory.
    // (The digest above only recognises a refused file; it is no check.)
    HANDLE release = openRelease(newPath);
    ReleaseResult result = ReleaseResult::NotPlaced;
    if (release != INVALID_HANDLE_VALUE) {
        if (!acceptHeldRelease(release, signature, signatureSize, updateKey)) {
            result = ReleaseResult::Refused;
            recordRefusal(programDigest, signatureDigest, download.lastModified);
        } else if (replaceInstalled(release, oldPath)) {
            result = ReleaseResult::Installed;
            deleteSetting(refusedReleaseSetting);
            deleteSetting(refusedModifiedSetting);
        }
        CloseHandle(release);
    }
    if (result != ReleaseResult::Installed)
        DeleteFileA(newPath);
    return result;
}

// Reports a release that did not take the installed name: a silent run only
// logs it (the next run, or another version, may do better), any other run
// shows it.
void reportFailedRelease()
{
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
    // An earlier version's record of a refusal means nothing here any more.
    deleteSetting(refusedVersionSetting);

    webOpen(updaterHost);
    char offered[webTextSize];
    if (readOfferedVersion(offered)) {
        const char* stored = readSetting("Version");
        if (offeredIsNewer(stored ? stored : programVersion, offered)) {
            logPrint("\r\nUpdating Pellido to version: %s\r\n", offered);
            ReleaseResult result = installRelease(newPath, oldPath);
            if (result == ReleaseResult::RefusedBefore) {
                // Reported when it was refused; no news since.
                logPrint("The release of Pellido version %s was refused before and has not changed.\r\n", offered);
            } else if (result != ReleaseResult::Installed) {
                logRefusal();
                reportFailedRelease();
            }
            // A silent run's failure stays in the log; anything else is news.
            if (result == ReleaseResult::Installed || (!quietRun && result != ReleaseResult::RefusedBefore))
                revealProgressWindow();
        }
    } else {
        // An unreachable home server is no news at a login; a server the
        // system refused to trust is, or the program never updates again.
        logRefusal();
    }
    webClose();
}
