// The entry point: the run mode, then the program's fixed sequence of steps.
#include <windows.h>

#include "app/install_paths.h"
#include "app/run_mode.h"
#include "app/uninstall.h"
#include "catalogue/catalogue.h"
#include "ui/progress_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandTail, int)
{
    programInstance = instance;
    RunMode mode = parseRunMode(commandTail, silentStart);

    // Self-installation: its first steps open the log and greet the user.
    startProgressWindow(nullptr, !silentStart);
    logPrint("\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\n", nullptr);

    // The catalogue is read here, then the uninstallation or the update pass runs.
    loadCatalogue(cataloguePath);
    if (mode == RunMode::Uninstall)
        uninstallAll();

    finishProgressWindow();
    return 0;
}
