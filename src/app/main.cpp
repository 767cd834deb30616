// The entry point: the run mode, then the program's fixed sequence of steps.
#include <windows.h>

#include "app/install_paths.h"
#include "app/run_lock.h"
#include "app/run_mode.h"
#include "app/self_install.h"
#include "app/uninstall.h"
#include "catalogue/catalogue.h"
#include "ui/message_box.h"
#include "ui/progress_window.h"
#include "update/update_pass.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandTail, int)
{
    programInstance = instance;
    useMessageBoxes();
    RunMode mode = parseRunMode(commandTail, silentStart);

    // Opens the log, then installs the program and its catalogue where they belong.
    if (!selfInstall())
        return 1;

    // One run at a time from here: two would share temp.zip, the tools'
    // directories and the executable a self-update replaces, and an uninstall
    // must not remove shortcuts by flags another run is still changing. A
    // waiting run reads the catalogue and the tools' state only when its turn
    // comes. Giving up the wait ends an update run normally and an uninstall
    // as a cancelled one.
    if (!takeRunLock())
        return mode == RunMode::Uninstall ? 1 : 0;

    // The catalogue is read here, then the uninstallation or the update pass,
    // which in an interactive run lets the user choose the tools first.
    loadCatalogue(cataloguePath);
    if (mode == RunMode::Uninstall)
        uninstallAll();
    else
        runUpdatePass(mode == RunMode::Interactive);

    finishProgressWindow();
    return 0;
}
