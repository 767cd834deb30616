// The entry point: the run mode, then the program's fixed sequence of steps.
// Every way a run ends comes back here as a RunEnd (program/run_state.h), and
// endRun below turns it into the exit code: 0 when everything asked was done
// (or the user stopped an update run, or the uninstallation was handed over),
// 2 when one or more tools failed, 1 for a declined, failed or fatal end.
// Nothing else in the program ends the process.
#include <windows.h>

#include <cstdlib>  // _exit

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
#include "ui/selection_dialog.h"
#include "update/catalogue_trust.h"
#include "update/update_pass.h"
#include "util/log.h"
#include "util/report.h"
#include "util/run_log.h"
#include "util/system_dlls.h"
#include "util/text.h"
#include "web/fetcher.h"

namespace {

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

// The one end of every run: the closing line where the run reached its end
// (a quiet uninstallation shows and writes none), then the log window and the
// log file are closed, and the exit code is returned. After the hand-over the
// process ends at once, without exit handlers: the interpreter is waiting to
// delete the running executable.
int endRun(RunEnd end, int quietUninstall)
{
    bool closingLine = end == RunEnd::Finished || end == RunEnd::ToolsFailed ||
                       (end == RunEnd::NotRemoved && !quietUninstall);
    if (closingLine && quietRun)
        finishQuietReports();
    if (closingLine)
        finishProgressWindow();
    else
        closeProgressWindow();
    closeRunLog();
    switch (end) {
    case RunEnd::Finished:
    case RunEnd::Stopped:
        return 0;
    case RunEnd::ToolsFailed:
        return 2;
    case RunEnd::Declined:
    case RunEnd::NotRemoved:
    case RunEnd::Fatal:
        return 1;
    case RunEnd::HandedOver:
        _exit(0);
    }
    return 1;
}

RunEnd passEnd(PassOutcome outcome)
{
    switch (outcome) {
    case PassOutcome::Done:
    case PassOutcome::Cancelled:
        return RunEnd::Finished;
    case PassOutcome::ToolsFailed:
        return RunEnd::ToolsFailed;
    }
    return RunEnd::Finished;
}

RunEnd uninstallEnd(UninstallOutcome outcome)
{
    switch (outcome) {
    case UninstallOutcome::Cancelled:
        return RunEnd::Declined;
    case UninstallOutcome::HandedOver:
        return RunEnd::HandedOver;
    case UninstallOutcome::Failed:
        return RunEnd::NotRemoved;
    }
    return RunEnd::NotRemoved;
}

RunEnd installEnd(InstallOutcome outcome)
{
    return outcome == InstallOutcome::Declined ? RunEnd::Declined : RunEnd::Fatal;
}

// The run's steps after the switches, up to the way it ended.
RunEnd run(RunMode mode, int quietUninstall)
{
    // Giving up a wait, or a Cancel in the log before the pass, ends an
    // update run as stopped and an uninstallation as a declined one.
    RunEnd stopped = mode == RunMode::Uninstall ? RunEnd::Declined : RunEnd::Stopped;

    // One run at a time from here, before the program installs itself: two
    // would share temp.zip, the tools' directories and the executable a
    // self-update replaces, and a run waiting behind an uninstall must not
    // have copied the program or written its settings first.
    int installedBefore = readSetting("InstallDir") != nullptr;
    if (!takeRunLock())
        return stopped;
    // Nothing to remove: a quiet uninstallation must not install the program
    // first (and would ask where).
    if (quietUninstall && !installedBefore)
        return RunEnd::NotRemoved;
    // Removed while this run waited: installing again, registering or
    // downloading would bring back what the user just took away.
    if (installedBefore && !readSetting("InstallDir")) {
        logPrint("Pellido was uninstalled meanwhile; nothing was done.\r\n", nullptr);
        return RunEnd::Finished;
    }

    // Installs the program and its catalogue where they belong.
    InstallOutcome installed = selfInstall(mode);
    if (installed != InstallOutcome::Installed)
        return installEnd(installed);
    // A directory settled only now (the first start, or another one chosen)
    // is locked before anything of the tools happens in it; the log file
    // goes there once the directory is this run's.
    if (!takeInstallationLock(installDir))
        return stopped;
    openLogFile(installDir);
    // Brings the catalogue up to the publisher's latest: what it names is
    // installed and started at login, and a publisher's change must reach
    // every user.
    if (mode != RunMode::Uninstall)
        refreshCatalogue();

    // The catalogue is read here, then the uninstallation or the update pass,
    // which in an interactive run lets the user choose the tools first. Cancel
    // pressed before (during the catalogue's download, say) has closed the
    // log: the run ends as stopped, before any dialog without an owner.
    loadCatalogue(cataloguePath);
    if (cancelRequested())
        return stopped;
    if (mode == RunMode::Uninstall)
        return uninstallEnd(uninstallAll(quietUninstall));
    // Cancel in the selection dialog: nothing was done, no closing line to confirm.
    if (mode == RunMode::Interactive && !showSelectionDialog())
        return RunEnd::Stopped;
    return passEnd(runUpdatePass(mode == RunMode::Interactive));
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
    return endRun(run(mode, quietUninstall), quietUninstall);
}
