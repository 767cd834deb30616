// The run's own facts: their storage, and switch recognition (plain
// case-insensitive searches over the whole tail, with no splitting into
// arguments).
#include "program/run_state.h"

#include "util/text.h"

HINSTANCE programInstance = nullptr;
int quietRun = 0;
int silentStart = 0;
int loginCheck = 0;
char ownExePath[MAX_PATH];
char installDir[MAX_PATH];
char updaterExePath[MAX_PATH];
char cataloguePath[MAX_PATH];

RunMode parseRunMode(const char* commandTail, int& silent)
{
    bool uninstall = findNoCase(commandTail, "-uninstall");
    bool update = findNoCase(commandTail, "-update");
    // "-silent" hides the log of an update run, and makes an uninstallation
    // quiet: no confirmation and no box, for deployment tools.
    silent = (update || uninstall) && findNoCase(commandTail, "-silent");
    if (uninstall)
        return RunMode::Uninstall;
    return update ? RunMode::Update : RunMode::Interactive;
}
