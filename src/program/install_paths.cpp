// Storage for the installation paths.
#include "program/install_paths.h"

char installDir[MAX_PATH];
char updaterExePath[MAX_PATH];
char cataloguePath[MAX_PATH];
