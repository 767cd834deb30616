// The run mode and the switches of the command tail, and the process-wide
// state that the entry point fixes for the rest of the run.
#pragma once

#include <windows.h>

enum class RunMode { Interactive, Update, Uninstall };

// The program's instance, for the dialogs loaded from its resources.
extern HINSTANCE programInstance;

// The program path as the command line names it (filled by the self-installation).
extern char ownExePath[MAX_PATH];

// Reads "-uninstall", "-update" and "-silent" anywhere in `commandTail`, case
// ignored, and sets `silent` to whether the window starts hidden ("-silent"
// with "-update" or "-uninstall").
RunMode parseRunMode(const char* commandTail, int& silent);
