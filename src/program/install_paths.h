// The installation paths, settled by the self-installation at every start and
// read by everything that runs after it. Empty until then.
#pragma once

#include <windows.h>

// The installation directory, always ending in a backslash.
extern char installDir[MAX_PATH];
// installDir + "Pellido_x64.exe".
extern char updaterExePath[MAX_PATH];
// installDir + "Pellido.txt", the catalogue.
extern char cataloguePath[MAX_PATH];
