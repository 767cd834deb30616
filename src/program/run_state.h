// The run's own facts, in one place: the run mode and the switches of the
// command tail, the state the entry point fixes for the rest of the run, and
// the installation paths the self-installation settles.
#pragma once

#include <windows.h>

enum class RunMode { Interactive, Update, Uninstall };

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
