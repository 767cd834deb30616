// The entry point: the run mode, then the program's fixed sequence of steps,
// and every way a run ends. Exit codes: 0 when everything asked was done (or
// the user cancelled an update run), 2 when one or more tools failed, 1 for a
// cancelled or failed uninstallation and for the fatal ends. Besides the
// returns here, only a fatal report (util/report.h) ends the process.
#include <windows.h>

#include <cstdlib>

#include "app/quiet_run.h"
#include "app/run_lock.h"
#include "app/self_install.h"
#include "app/uninstall.h"
#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/install_files.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "ui/message_box.h"
#include "ui/progress_window.h"
#include "update/catalogue_trust.h"
#include "update/update_pass.h"
#include "util/log.h"
#include "util/report.h"
#include "util/run_log.h"
#include "util/system_dlls.h"
#include "util/text.h"
#include "web/fetcher.h"

namespace {

enum ExitCode { allDone = 0, fatalEnd = 1, toolsFailed = 2 };

// A quiet uninstallation's errors: no box waits for a person who is not
// there; the reason stays in the (hidden) log, and the exit code tells.
int logOnlyError(const char* text, int, int)
{
    logPrint("%s\r\n", text);
    return 0;
}

// The run's header line in the log file: when, which version, what was asked.
void beginLogFile()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
    char header[1024];
    formatText(header, "%s  Pellido ", stamp);
    appendText(header, programVersion);
    appendText(header, "  ");
    appendText(header, GetCommandLineA());
    beginRunLog(header);
}

// Appends the run's log to the installation directory's log file, once the
// directory is known.
void openLogFile(const char* directory)
{
    char path[MAX_PATH];
    if (installFilePath(path, directory, InstallFile::log))
        openRunLog(path);
}

// The end of an update run: a silent run's notes, the closing line, and the
// exit code that tells whether everything asked was done.
int finishUpdateRun(PassOutcome outcome)
{
    if (quietRun)
        finishQuietReports();
    finishProgressWindow();
    closeRunLog();
    return outcome == PassOutcome::ToolsFailed ? toolsFailed : allDone;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandTail, int)
{
    // Before anything can load a DLL: nothing the program or the system loads
    // for it may come from the folder the program was started from.
    restrictDllSearch();
    programInstance = instance;
    useBuiltInHosts(builtInSite, builtInHome);
    useRequestBounds(requestBounds);
    RunMode mode = parseRunMode(commandTail, silentStart);
    int quietUninstall = mode == RunMode::Uninstall && silentStart;
    quietRun = mode == RunMode::Update && silentStart;
    if (quietUninstall)
        setErrorDisplay(&logOnlyError);
    else if (quietRun)
        useQuietReports();
    else
        useMessageBoxes();
    beginLogFile();
    startProgressWindow(nullptr, !silentStart);
    logPrint("\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\n", nullptr);

    // One run at a time from here, before the program installs itself: two
    // would share temp.zip, the tools' directories and the executable a
    // self-update replaces, and a run waiting behind an uninstall must not
    // have copied the program or written its settings first. Giving up the
    // wait ends an update run normally and an uninstall as a cancelled one.
    int installedBefore = readSetting("InstallDir") != nullptr;
    if (!takeRunLock())
        return mode == RunMode::Uninstall ? fatalEnd : allDone;
    // Nothing to remove: a quiet uninstallation must not install the program
    // first (and would ask where).
    if (quietUninstall && !installedBefore)
        return fatalEnd;
    // Removed while this run waited: installing again, registering or
    // downloading would bring back what the user just took away.
    if (installedBefore && !readSetting("InstallDir")) {
        logPrint("Pellido was uninstalled meanwhile; nothing was done.\r\n", nullptr);
        finishProgressWindow();
        return allDone;
    }

    // Installs the program and its catalogue where they belong (or ends the
    // process with a fatal report).
    if (!selfInstall(mode))
        return fatalEnd;
    // A directory settled only now (the first start, or another one chosen)
    // is locked before anything of the tools happens in it; the log file
    // goes there once the directory is this run's.
    if (!takeInstallationLock(installDir))
        return mode == RunMode::Uninstall ? fatalEnd : allDone;
    openLogFile(installDir);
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
        return mode == RunMode::Uninstall ? fatalEnd : allDone;

    if (mode == RunMode::Uninstall) {
        switch (uninstallAll(quietUninstall)) {
        case UninstallOutcome::Cancelled:
            return fatalEnd;
        case UninstallOutcome::HandedOver:
            // The interpreter cannot delete the running executable, so this
            // process ends at once: no closing line, no exit handlers, and
            // the window's thread ended first, as at every other end.
            closeProgressWindow();
            _exit(allDone);
        case UninstallOutcome::Failed:
            break;
        }
        if (quietUninstall)
            return fatalEnd;
        finishProgressWindow();
        closeRunLog();
        return allDone;
    }

    PassOutcome outcome = runUpdatePass(mode == RunMode::Interactive);
    // Nothing was done: no closing line to confirm.
    if (outcome == PassOutcome::SelectionCancelled)
        return allDone;
    return finishUpdateRun(outcome);
}
