// The self-update: "Pellido/version", "Pellido/Pellido_x64.exe" and its
// signature "Pellido/Pellido_x64.exe.sig" on the home server.
#include "update/self_update.h"

#include <windows.h>

#include "app/install_paths.h"
#include "app/menu_entries.h"
#include "app/updater_host.h"
#include "shell/settings.h"
#include "ui/progress_window.h"
#include "update/release_check.h"
#include "util/report.h"
#include "util/text.h"
#include "web/fetcher.h"

namespace {

// Downloads the release to `newPath`, checks it and puts it in place of the
// installed executable, which moves to `oldPath`. 1 when the new file is in
// place; otherwise the installed executable is as it was and `newPath` is gone.
int installRelease(const char* newPath, const char* oldPath)
{
    unsigned char signature[webTextSize];
    unsigned long signatureSize = 0;
    if (!webDownload("Pellido/Pellido_x64.exe", newPath, maxReleaseBytes) ||
        !webReadBytes("Pellido/Pellido_x64.exe.sig", reinterpret_cast<char*>(signature),
                      sizeof signature, &signatureSize) ||
        !acceptRelease(newPath, signature, signatureSize, updateKey)) {
        DeleteFileA(newPath);
        return 0;
    }
    // Never leave the installed executable missing: each rename is undone
    // when the next step fails.
    if (!MoveFileA(updaterExePath, oldPath)) {
        DeleteFileA(newPath);
        return 0;
    }
    if (!MoveFileA(newPath, updaterExePath)) {
        MoveFileA(oldPath, updaterExePath);
        DeleteFileA(newPath);
        return 0;
    }
    return 1;
}

}  // namespace

void selfUpdate()
{
    char oldPath[MAX_PATH];
    char newPath[MAX_PATH];
    if (!formatText(oldPath, "%s_old", updaterExePath) || !formatText(newPath, "%s_tmp", updaterExePath))
        return;

    // Deleting the old file is how the first run after a replacement knows itself.
    if (DeleteFileA(oldPath))
        createUpdaterMenuEntries();

    webOpen(updaterHost);
    char offered[webTextSize];
    if (webReadText("Pellido/version", offered)) {
        trimVersionText(offered);
        const char* stored = readSetting("Version");
        if (offeredIsNewer(stored ? stored : programVersion, offered)) {
            logPrint("\r\nUpdating Pellido to version: %s\r\n", offered);
            if (!installRelease(newPath, oldPath))
                reportError("Failed to retrieve new version from: %s", updaterHost, 0, 0);
            revealProgressWindow();
        }
    }
    webClose();
}
