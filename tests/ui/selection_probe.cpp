// Test probe: the selection dialog over a catalogue file, owned by a visible
// log window as in the program. Writes the entries' flags before and after the
// dialog and loginCheck to the result file; exits with 10 plus the dialog's result.
// Usage: selection_probe.exe <catalogue> <installation directory> <result file>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/run_state.h"
#include "ui/message_box.h"
#include "ui/progress_window.h"
#include "ui/selection_dialog.h"
#include "util/text.h"
#include "web/fetcher.h"

namespace {

// name|selected removeRequested autostart quicklaunch selectByDefault, one line per entry.
void writeEntries(FILE* file, const char* heading)
{
    fprintf(file, "%s\n", heading);
    for (ProgramEntry* entry = programList.head; entry; entry = entry->next)
        fprintf(file, "%s|%d %d %d %d %d\n", entry->name, entry->selected, entry->removeRequested,
                entry->autostart, entry->quicklaunch, entry->selectByDefault);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    programInstance = instance;
    useMessageBoxes();
    if (__argc != 4)
        return 2;
    copyText(installDir, __argv[2]);
    copyText(updaterExePath, installDir);
    appendText(updaterExePath, "Pellido_x64.exe");

    FILE* results = fopen(__argv[3], "wb");
    if (!results)
        return 3;
    startProgressWindow(nullptr, 1);
    useBuiltInHosts(builtInSite, builtInHome);
    useRequestBounds(requestBounds);
    loadCatalogue(__argv[1]);
    writeEntries(results, "before");
    fflush(results);
    int result = showSelectionDialog();
    writeEntries(results, "after");
    fprintf(results, "loginCheck|%d\n", loginCheck);
    fclose(results);
    return 10 + result;
}
