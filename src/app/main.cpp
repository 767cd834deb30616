// The entry point: the run mode, then the program's fixed sequence of steps.
#include <windows.h>

#include "app/run_lock.h"
#include "app/self_install.h"
#include "app/uninstall.h"
#include "catalogue/catalogue.h"
#include "program/install_paths.h"
#include "program/run_mode.h"
#include "shell/settings.h"
#include "ui/message_box.h"
#include "ui/progress_window.h"
#include "update/catalogue_trust.h"
#include "update/update_pass.h"
#include "util/report.h"
#include "util/system_dlls.h"

namespace {

// A quiet uninstallation's errors: no box waits for a person who is not
// there; the reason stays in the (hidden) log, and the exit code tells.
int logOnlyError(const char* text, int, int)
{
    logPrint("%s\r\n", text);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandTail, int)
{
    // Before anything can load a DLL: nothing the program or the system loads
    // for it may come from the folder the program was started from.
    restrictDllSearch();
    programInstance = instance;
    RunMode mode = parseRunMode(commandTail, silentStart);
    int quietUninstall = mode == RunMode::Uninstall && silentStart;
    if (quietUninstall)
        setErrorDisplay(&logOnlyError);
    else
        useMessageBoxes();
    startProgressWindow(nullptr, !silentStart);
    logPrint("\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\n", nullptr);

    // One run at a time from here, before the program installs itself: two
    // would share temp.zip, the tools' directories and the executable a
    // self-update replaces, and a run waiting behind an uninstall must not
    // have copied the program or written its settings first. Giving up the
    // wait ends an update run normally and an uninstall as a cancelled one.
    int installedBefore = readSetting("InstallDir") != nullptr;
    if (!takeRunLock())
        return mode == RunMode::Uninstall ? 1 : 0;
    // Nothing to remove: a quiet uninstallation must not install the program
    // first (and would ask where).
    if (quietUninstall && !installedBefore)
        return 1;
    // Removed while this run waited: installing again, registering or
    // downloading would bring back what the user just took away.
    if (installedBefore && !readSetting("InstallDir")) {
        logPrint("Pellido was uninstalled meanwhile; nothing was done.\r\n", nullptr);
        finishProgressWindow();
        return 0;
    }

    // Installs the program and its catalogue where they belong.
    if (!selfInstall())
        return 1;
    // A directory settled only now (the first start, or another one chosen)
    // is locked before anything of the tools happens in it.
    if (!takeInstallationLock(installDir))
        return mode == RunMode::Uninstall ? 1 : 0;
    // Brings the catalogue up to the publisher's latest: what it names is
    // installed and started at login, and a publisher's change must reach
    // every user.
    if (mode != RunMode::Uninstall)
        refreshCatalogue();

    // The catalogue is read here, then the uninstallation or the update pass,
    // which in an interactive run lets the user choose the tools first. Cancel
    // pressed before (during the catalogue's download, say) has closed the
    // log: the run ends as cancelled, before any dialog without an owner.
    loadCatalogue(cataloguePath);
    if (cancelRequested())
        return mode == RunMode::Uninstall ? 1 : 0;
    if (mode == RunMode::Uninstall) {
        // Returns only when the directory could not be handed over.
        uninstallAll(quietUninstall);
        if (quietUninstall)
            return 1;
    } else {
        runUpdatePass(mode == RunMode::Interactive);
    }

    finishProgressWindow();
    return 0;
}
