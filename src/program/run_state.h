// The run's own facts, in one place: the run mode and the switches of the
// command tail, the state the entry point fixes for the rest of the run, and
// the installation paths the self-installation settles.
#pragma once

#include <windows.h>

enum class RunMode { Interactive, Update, Uninstall };

// How a run ended. The layers below the entry point return it (or an outcome
// of their own that the entry point turns into it) and never end the process
// themselves; the entry point turns it into the exit code, in one place.
enum class RunEnd {
    Finished,     // the run reached its end, also after Cancel in the log
                  // between tools: the closing line, then 0
    ToolsFailed,  // the same, and one or more tools failed: 2
    Stopped,      // the user stopped an update run before its pass (the
                  // selection, Cancel in the log, a wait given up): 0
    Declined,     // the installation directory dialog or the uninstall
                  // confirmation was cancelled (or the wait before an
                  // uninstallation given up), or a read-only installation was
                  // handed to an elevated uninstaller: 1
    NotRemoved,   // an uninstallation that could not be done, nothing
                  // removed: the closing line (a quiet one shows nothing), 1
    Fatal,        // a fatal error was shown: 1
    HandedOver,   // the command interpreter removes the installation once
                  // this process has gone: 0, at once
};

// The program's instance, for the dialogs loaded from its resources.
extern HINSTANCE programInstance;

// 1 in a silent update run ("-update -silent"), the login check: nobody is
// watching, so what time will mend (a host out of reach, a file in use) is
// logged and never asked about. Set once by the entry point.
extern int quietRun;

// 1 when the window starts hidden ("-update" with "-silent"); set by the entry
// point, cleared when the log window is revealed. Main thread only.
extern int silentStart;

// The state of "Check for updates during login" when the selection ended with
// OK; 0 until then. The registration makes or removes the login shortcut by it.
extern int loginCheck;

// The program path as the command line names it (filled by the self-installation).
extern char ownExePath[MAX_PATH];

// The installation paths, settled by the self-installation at every start and
// read by everything that runs after it; empty until then. The installation
// directory always ends in a backslash.
extern char installDir[MAX_PATH];
// installDir + "Pellido_x64.exe".
extern char updaterExePath[MAX_PATH];
// installDir + "Pellido.txt", the catalogue.
extern char cataloguePath[MAX_PATH];

// Reads "-uninstall", "-update" and "-silent" anywhere in `commandTail`, case
// ignored, and sets `silent` to whether the window starts hidden ("-silent"
// with "-update" or "-uninstall").
RunMode parseRunMode(const char* commandTail, int& silent);
