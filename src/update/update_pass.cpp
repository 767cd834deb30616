// The walk over the catalogue: one log line per chosen tool, one request for a
// tool that is current, and a recorded stamp only after the new version is
// whole in the tool's directory, so every failure leaves the tool as it was
// (its files included: see tool_staging.h) and the next run tries again.
#include "update/update_pass.h"

#include <windows.h>

#include <cstring>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/install_files.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "ui/selection_dialog.h"
#include "update/registration.h"
#include "update/self_update.h"
#include "update/tool_paths.h"
#include "update/tool_staging.h"
#include "util/files.h"
#include "util/log.h"
#include "util/report.h"
#include "util/sha256.h"
#include "util/text.h"
#include "web/fetcher.h"

namespace {

// The working values of the entry being walked.
struct ToolWork {
    const ProgramEntry* entry;
    char toolDir[MAX_PATH];
    char programPath[MAX_PATH];
    char markerName[512];
    char hashMarkerName[512];
};

char tempZipPath[MAX_PATH];

const char settingFailure[] = "Failed to write program registry setting: %s";

// Set once the log has said that the download host cannot be reached.
int siteOfflineLogged = 0;

// Whether the last request's failure is one a silent run keeps to its log: a
// host out of reach, an error page, a body cut short. Time or the publisher
// mends those, the user cannot; a refused certificate is the user's to know.
int quietTransportFailure()
{
    return quietRun && !webFailureText(webFailure());
}

// The download host's one log line in a run that cannot reach it; every
// later request to it fails at once (web/fetcher.h).
void logSiteOffline()
{
    if (!quietRun || webFailure() != WebFailure::Offline || siteOfflineLogged)
        return;
    siteOfflineLogged = 1;
    logPrint("The download host %s cannot be reached; Pellido tries again at its next run.\r\n",
             catalogueSettings.site);
}

// The stamp of a tool whose files are incomplete: no server's header equals
// it (a header's text ends at its line break), so the tool counts as changed
// and is fetched again, while it stays recorded as installed.
const char incompleteStamp[] = "incomplete\r\n";

// 1 when the tool and its records are gone.
int removeTool(const ToolWork& work)
{
    const ProgramEntry* entry = work.entry;
    logPrint("Removing\r\n", nullptr);
    if (!removeTree(work.toolDir)) {
        reportError("Failed to remove: %s", work.toolDir, 0, 0);
        // Part of the files may be gone: ticked again, the tool must not pass
        // for current with the old stamp.
        if (readSetting(work.markerName) && !writeSetting(work.markerName, incompleteStamp))
            reportError(settingFailure, work.markerName, 0, 0);
        return 0;
    }
    // Startup and Quick Launch go whatever the flags: the selection copies
    // them from boxes the user may have left as they were, and a shortcut
    // left behind would start a missing program at every login.
    deleteShortcut(ShortcutKind::StartMenu, entry->name);
    deleteShortcut(ShortcutKind::AutoStart, entry->name);
    deleteShortcut(ShortcutKind::QuickLaunch, entry->name);
    // A tool whose files are gone must not stay recorded as installed.
    deleteSetting(work.hashMarkerName);
    if ((!deleteSetting(work.markerName) && readSetting(work.markerName)) ||
        !writeSetting(removedMarkerName(entry->name), "1")) {
        reportError(settingFailure, work.markerName, 0, 0);
        return 0;
    }
    return 1;
}

// Startup and Quick Launch follow the flags; an existing Start menu shortcut is
// the user's and stays as it is.
void refreshShortcuts(const ToolWork& work)
{
    const ProgramEntry* entry = work.entry;
    if (entry->menu && !shortcutExists(ShortcutKind::StartMenu, entry->name)) {
        if (entry->menu[0]) {
            createShortcut(ShortcutKind::StartMenu, entry->name, {work.programPath, entry->tip});
        } else {
            // No program to start: the command interpreter opens in the tool's directory.
            char interpreter[MAX_PATH];
            DWORD length = GetEnvironmentVariableA("ComSpec", interpreter, ARRAYSIZE(interpreter));
            if (length > 0 && length < ARRAYSIZE(interpreter)) {
                ShortcutLink link = {interpreter, entry->tip};
                link.workingDirectory = work.toolDir;
                createShortcut(ShortcutKind::StartMenu, entry->name, link);
            }
        }
    }
    struct {
        ShortcutKind kind;
        int wanted;
        DWORD show;
    } const flagged[] = {
        {ShortcutKind::AutoStart, entry->autostart, SW_SHOWMINNOACTIVE},  // login starts no window in the way
        {ShortcutKind::QuickLaunch, entry->quicklaunch, SW_SHOWNORMAL},
    };
    for (const auto& shortcut : flagged) {
        if (shortcut.wanted) {
            ShortcutLink link = {work.programPath, entry->tip};
            link.showCommand = shortcut.show;
            createShortcut(shortcut.kind, entry->name, link);
        } else if (shortcutExists(shortcut.kind, entry->name))
            deleteShortcut(shortcut.kind, entry->name);
    }
}

// Ends the tool's log line with `failed`, and the reason when the fetcher
// can name one the user can act on (a certificate the system refused).
void logFailure(const char* failed)
{
    logPrint("%s", failed);
    if (const char* reason = webFailureText(webFailure()))
        logPrint(" (%s)", reason);
    logPrint("\r\n", nullptr);
}

// Shows how far the tool's archive is, against the length its response
// declares or else the size its catalogue entry names; 0 once the user pressed
// Cancel, which stops the download.
int showArchiveProgress(void* context, long long received, long long length)
{
    const ProgramEntry* entry = static_cast<const ProgramEntry*>(context);
    showDownloadProgress(received, length >= 0 ? length : entry->size);
    return !cancelRequested();
}

// Downloads the tool's archive into tempZipPath, held to the checksum and
// size its catalogue entry promises, if any. 1 when the archive is there,
// whole and as promised; otherwise nothing is left and the log line is ended.
int fetchArchive(const ToolWork& work, WebDownload& download)
{
    const ProgramEntry* entry = work.entry;
    DeleteFileA(tempZipPath);
    // Without a promised size, the build's bound keeps a misbehaving server
    // from filling the disk.
    download.maxBytes = entry->size >= 0 ? entry->size : maxArchiveBytes;
    download.hash = entry->sha256 != nullptr;
    download.progress = &showArchiveProgress;
    download.progressContext = const_cast<ProgramEntry*>(entry);
    webDownloadTo(entry->source, tempZipPath, download);
    showDownloadProgress(-1, -1);
    int promised = entry->sha256 || entry->size >= 0;
    if (!fileExists(tempZipPath)) {
        if (webFailure() == WebFailure::Cancelled) {
            // The user's own stop is no failure to report; the pass ends as
            // cancelled, the tool as it was.
            logPrint("\r\n", nullptr);
        } else if (promised && webFailure() == WebFailure::TooLarge) {
            // Longer than promised is no transport fault: the archive is not the one signed for.
            reportError("Failed to verify: %s", entry->source, 0, 0);
            logPrint(" * Failed!\r\n", nullptr);
        } else {
            if (!quietTransportFailure())
                reportError("Failed to get: %s", entry->source, 0, 0);
            logFailure(" * Failed!");
            logSiteOffline();
        }
        return 0;
    }
    if (entry->sha256) {
        char digest[2 * sha256Size + 1];
        sha256Text(download.sha256, digest);
        if (_stricmp(digest, entry->sha256) != 0) {
            DeleteFileA(tempZipPath);
            reportError("Failed to verify: %s", entry->source, 0, 0);
            logPrint(" * Failed!\r\n", nullptr);
            return 0;
        }
    }
    return 1;
}

// Downloads and extracts the tool; 1 when its files are complete and its
// stamp recorded. `stamp` is the Last-Modified text that the check found, or
// null for a tool checked by its checksum, whose date comes with the archive.
// Ends the log line itself on failure.
int installTool(const ToolWork& work, const char* stamp)
{
    const ProgramEntry* entry = work.entry;
    // A silent run shows itself once there is something to install: a
    // download that cannot even start (no network at login) must not leave
    // a window waiting for Ok.
    if (!quietRun)
        revealProgressWindow();
    WebDownload download;
    if (!fetchArchive(work, download))
        return 0;
    revealProgressWindow();
    if (!stamp) {
        stamp = download.lastModified;
        if (stamp[0])
            logPrint("%s", dateSuffix(stamp));
    }
    int installed = installStaged(tempZipPath, installDir, work.toolDir);
    DeleteFileA(tempZipPath);
    if (!installed) {
        logPrint(" * Failed!\r\n", nullptr);
        return 0;
    }
    // Unrecorded, the tool counts as changed and is fetched again next time;
    // saying "Updating" without a word would hide that it never settles. The
    // checksum goes last: without it the tool is only fetched once more.
    if (!writeSetting(work.markerName, stamp) ||
        (entry->sha256 ? !writeSetting(work.hashMarkerName, entry->sha256)
                       : !deleteSetting(work.hashMarkerName) && readSetting(work.hashMarkerName))) {
        reportError(settingFailure, work.markerName, 0, 0);
        logPrint(" * Failed!\r\n", nullptr);
        return 0;
    }
    return 1;
}

// A tool whose catalogue entry promises a checksum is current when the archive
// its files came from had that checksum: no request at all. 1 when it is current
// or was brought up to date; the log line is then still open.
int checkByChecksum(const ToolWork& work)
{
    char stored[webTextSize];
    const char* value = readSetting(work.markerName);
    int recorded = value != nullptr;
    copyText(stored, value ? value : "");
    value = readSetting(work.hashMarkerName);
    if (recorded && value && _stricmp(value, work.entry->sha256) == 0 && fileExists(work.toolDir)) {
        logPrint("Up to date", nullptr);
        if (stored[0])
            logPrint("%s", dateSuffix(stored));
        return 1;
    }
    logPrint(recorded ? "Updating" : "Installing", nullptr);
    return installTool(work, nullptr);
}

// 1 when the tool reached its wanted state, 0 when it failed (reported, and
// left as it was).
int walkEntry(const ProgramEntry* entry)
{
    static ToolWork work;
    work.entry = entry;
    logPrint("%-20s : ", entry->name);

    const char* marker = installedMarkerName(entry->name);
    const char* hashMarker = archiveHashMarkerName(entry->name);
    if (!makeToolPaths(installDir, entry->destination, entry->menu, work.toolDir, work.programPath,
                       MAX_PATH) ||
        !marker || !copyText(work.markerName, marker) || !hashMarker ||
        !copyText(work.hashMarkerName, hashMarker)) {
        char wanted[1024];
        formatText(wanted, "%s", installDir);
        appendText(wanted, entry->destination ? entry->destination : "");
        reportError("Failed to create directory: %s", wanted, 0, 0);
        logPrint("Failed\r\n", nullptr);
        return 0;
    }

    if (entry->removeRequested)
        return removeTool(work);
    deleteSetting(removedMarkerName(entry->name));

    if (entry->sha256) {
        if (!checkByChecksum(work))
            return 0;
        refreshShortcuts(work);
        logPrint("\r\n", nullptr);
        return 1;
    }

    char stamp[webTextSize];
    if (!webLastModified(entry->source, stamp)) {
        if (!quietTransportFailure())
            reportError("%s is not available", entry->source, 0, 0);
        logFailure("Failed");
        logSiteOffline();
        return 0;
    }

    const char* stored = readSetting(work.markerName);
    int recorded = stored != nullptr;
    if (recorded && std::strcmp(stored, stamp) == 0 && fileExists(work.toolDir)) {
        logPrint("Up to date", nullptr);
        logPrint("%s", dateSuffix(stamp));
    } else {
        logPrint(recorded ? "Updating" : "Installing", nullptr);
        logPrint("%s", dateSuffix(stamp));
        // A folder the user filled before the tool was ever installed is not
        // the tool's to fill, nor, later, to remove.
        if (!recorded && !isFreeForFirstInstall(work.toolDir)) {
            logPrint(" * Failed!\r\n", nullptr);
            return 0;
        }
        if (!installTool(work, stamp))
            return 0;
    }
    refreshShortcuts(work);
    logPrint("\r\n", nullptr);
    return 1;
}

}  // namespace

PassOutcome runUpdatePass(int interactive)
{
    if (interactive && !showSelectionDialog())
        return PassOutcome::SelectionCancelled;

    installFilePath(tempZipPath, installDir, InstallFile::download);
    // A run stopped while it moved a tool's files is finished before any tool
    // is looked at; it reports itself what it cannot finish.
    recoverStaging(installDir);
    webOpen(catalogueSettings.site);
    int failed = 0;
    for (const ProgramEntry* entry = programList.head; entry; entry = entry->next) {
        if (cancelRequested())
            break;
        if (entry->selected && !walkEntry(entry))
            ++failed;
    }
    webClose();

    if (cancelRequested())
        logPrint("\r\n** Canceled **\r\n", nullptr);
    else if (catalogueSettings.autoupdate == 1)
        selfUpdate();
    if (interactive)
        applyLoginCheck();
    writeRegistration();
    if (cancelRequested())
        return PassOutcome::Cancelled;
    return failed ? PassOutcome::ToolsFailed : PassOutcome::Done;
}
