// The walk over the catalogue: one log line per chosen tool, one request for a
// tool that is current, and a recorded stamp only after the new version is
// whole in the tool's directory, so every failure leaves the tool as it was
// (its files included: see tool_staging.h) and the next run tries again. A
// tool's folder is recorded as the program's before its files move in, and a
// tool the catalogue no longer lists is removed as an unticked one is: the
// program's folders and login shortcuts never outlive its record of them.
#include "update/update_pass.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/install_files.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "update/catalogue_trust.h"
#include "update/registration.h"
#include "update/self_update.h"
#include "update/tool_paths.h"
#include "update/tool_record.h"
#include "update/tool_staging.h"
#include "util/files.h"
#include "util/log.h"
#include "util/report.h"
#include "util/sha256.h"
#include "util/text.h"
#include "web/address.h"
#include "web/fetcher.h"

namespace {

// The working values of the entry being walked.
struct ToolWork {
    const ProgramEntry* entry;
    char toolDir[MAX_PATH];
    char programPath[MAX_PATH];
};

char tempZipPath[MAX_PATH];

const char settingFailure[] = "Failed to write program registry setting: %s";

// Reports that the record of the tool `name` could not be written.
void reportUnrecorded(const char* name)
{
    const char* marker = installedMarkerName(name);
    reportError(settingFailure, marker ? marker : name, 0, 0);
}

// Set once the log has said that the download host cannot be reached.
int siteOfflineLogged = 0;

// Whether the last request's failure is one a silent run keeps to its log: a
// host out of reach, an error page, a body cut short. Time or the publisher
// mends those, the user cannot; a refused certificate is the user's to know.
// A cut is named in the log line all the same, so the log says why.
int quietTransportFailure()
{
    return quietRun && (!webFailureText(webFailure()) || webFailure() == WebFailure::Cut);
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

// 1 when the tool and its records are gone.
int removeTool(const ToolWork& work)
{
    const ProgramEntry* entry = work.entry;
    logPrint("Removing\r\n", nullptr);
    // A folder already gone is no failure: a first install stopped before
    // its files moved in is recorded as installed, and must be removable.
    if (fileExists(work.toolDir) && !removeTree(work.toolDir)) {
        reportError("Failed to remove: %s", work.toolDir, 0, 0);
        // Part of the files may be gone: ticked again, the tool must not pass
        // for current with the old stamp.
        if (!recordIncomplete(entry->name))
            reportUnrecorded(entry->name);
        return 0;
    }
    // Startup and Quick Launch go whatever the flags: the selection copies
    // them from boxes the user may have left as they were, and a shortcut
    // left behind would start a missing program at every login.
    deleteShortcut(ShortcutKind::StartMenu, entry->name);
    deleteShortcut(ShortcutKind::AutoStart, entry->name);
    deleteShortcut(ShortcutKind::QuickLaunch, entry->name);
    // A tool whose files are gone must not stay recorded as installed.
    if (!recordRemoved(entry->name, 1)) {
        reportUnrecorded(entry->name);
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

// Whether an archive may be taken with nothing but its transport to vouch
// for it. Once the catalogue is signed, an entry without a checksum is the
// one way left to slip in another archive, which then runs at every login;
// over plain HTTP anyone on the network can. A catalogue from before signing
// keeps working until its first signed edition arrives.
int mayTakeUncheckedArchive()
{
    WebHost host;
    return !installedCatalogueIsSigned() || (parseWebHost(catalogueSettings.site, host) && host.secure);
}

// Downloads and extracts the tool; 1 when its files are complete and its
// stamp recorded. `stamp` is the Last-Modified text that the check found, or
// null for a tool checked by its checksum, whose date comes with the archive.
// Ends the log line itself on failure.
int installTool(const ToolWork& work, const char* stamp)
{
    const ProgramEntry* entry = work.entry;
    if (!entry->sha256 && !mayTakeUncheckedArchive()) {
        reportError("Refused to download %s: its entry in the signed catalogue carries no sha256, and "
                    "over plain HTTP anyone on the network could change the archive. The tool stays as it "
                    "is until the publisher adds the checksum or serves it over https.",
                    entry->source, 0, 0);
        logPrint(" * Failed!\r\n", nullptr);
        return 0;
    }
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
    // The folder is the program's before anything moves into it: a run
    // stopped after the last rename leaves a tool recorded as installed (and
    // as incomplete, so it is fetched again), never an unknown full folder.
    int firstInstall = !toolIsInstalled(entry->name);
    if (!recordInstalling(entry->name, work.toolDir)) {
        if (firstInstall)
            forgetInstalling(entry->name);
        DeleteFileA(tempZipPath);
        reportUnrecorded(entry->name);
        logPrint(" * Failed!\r\n", nullptr);
        return 0;
    }
    int installed = installStaged(tempZipPath, installDir, work.toolDir);
    DeleteFileA(tempZipPath);
    if (!installed) {
        // The directory is as it was: missing or empty, nothing of the tool's.
        if (firstInstall)
            forgetInstalling(entry->name);
        logPrint(" * Failed!\r\n", nullptr);
        return 0;
    }
    // Unrecorded, the tool counts as changed and is fetched again next time;
    // saying "Updating" without a word would hide that it never settles.
    if (!recordInstalled(entry->name, stamp, entry->sha256)) {
        reportUnrecorded(entry->name);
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
    const char* value = recordedStamp(work.entry->name);
    int recorded = value != nullptr;
    copyText(stored, value ? value : "");
    value = recordedChecksum(work.entry->name);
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

    if (!makeToolPaths(installDir, entry->destination, entry->menu, work.toolDir, work.programPath,
                       MAX_PATH) ||
        !installedMarkerName(entry->name) || !archiveHashMarkerName(entry->name)) {
        char wanted[1024];
        formatText(wanted, "%s", installDir);
        appendText(wanted, entry->destination ? entry->destination : "");
        reportError("Failed to create directory: %s", wanted, 0, 0);
        logPrint("Failed\r\n", nullptr);
        return 0;
    }

    if (entry->removeRequested)
        return removeTool(work);
    clearRemoved(entry->name);

    if (toolIsInstalled(entry->name)) {
        // Installed by an earlier version, which recorded no folder: the
        // catalogue's entry names it while it lists the tool, so it is
        // recorded now, for the day the catalogue drops the tool.
        if (!recordedFolder(entry->name) && fileExists(work.toolDir))
            recordFolder(entry->name, work.toolDir);
    } else if (!isFreeForFirstInstall(work.toolDir)) {
        // A folder the user filled before the tool was ever installed is not
        // the tool's to fill, nor, later, to remove; whichever way the tool
        // is checked.
        logPrint("Installing * Failed!\r\n", nullptr);
        return 0;
    }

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

    const char* stored = recordedStamp(entry->name);
    int recorded = stored != nullptr;
    if (recorded && std::strcmp(stored, stamp) == 0 && fileExists(work.toolDir)) {
        logPrint("Up to date", nullptr);
        logPrint("%s", dateSuffix(stamp));
    } else {
        logPrint(recorded ? "Updating" : "Installing", nullptr);
        logPrint("%s", dateSuffix(stamp));
        if (!installTool(work, stamp))
            return 0;
    }
    refreshShortcuts(work);
    logPrint("\r\n", nullptr);
    return 1;
}

// A tool the program installed that the catalogue no longer lists goes as an
// unticked one does, whatever the run: the publisher withdrew it, and its
// Startup shortcut would otherwise start it at every login for ever. Only a
// folder recorded as the tool's, inside the installation directory, is
// removed; one an earlier version installed without recording it stays. 1
// when nothing of it is left but such a folder.
int removeDroppedTool(const char* name)
{
    logPrint("%-20s : ", name);
    // A tool leaving the machine is news even to a login run.
    revealProgressWindow();
    char folder[MAX_PATH] = "";
    const char* recorded = recordedFolder(name);
    if (recorded && (!copyText(folder, recorded) || !isToolFolderIn(installDir, folder)))
        folder[0] = '\0';
    logPrint(folder[0] ? "Removing (no longer in the catalogue)\r\n"
                       : "Removing (no longer in the catalogue; its folder is not recorded as Pellido's and stays)\r\n",
             nullptr);
    if (folder[0] && fileExists(folder) && !removeTree(folder)) {
        reportError("Failed to remove: %s", folder, 0, 0);
        if (!recordIncomplete(name))
            reportUnrecorded(name);
        return 0;
    }
    deleteShortcut(ShortcutKind::StartMenu, name);
    deleteShortcut(ShortcutKind::AutoStart, name);
    deleteShortcut(ShortcutKind::QuickLaunch, name);
    // Not the user's removal: listed again, the catalogue's "default" holds.
    if (!recordRemoved(name, 0)) {
        reportUnrecorded(name);
        return 0;
    }
    return 1;
}

// The number of tools the catalogue dropped that could not be removed. Only
// a catalogue that reads as one counts: one that could not be read lists
// nothing, yet dropped nothing.
int removeDroppedTools()
{
    if (!readsAsCatalogue(cataloguePath))
        return 0;
    int failed = 0;
    for (const std::string& name : recordedTools()) {
        if (cancelRequested())
            break;
        if (!catalogueNames(name.c_str()) && !removeDroppedTool(name.c_str()))
            ++failed;
    }
    return failed;
}

}  // namespace

PassOutcome runUpdatePass(int interactive)
{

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
    failed += removeDroppedTools();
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
