// Compiled once per executable, with that build's home server.
#include "app/updater_host.h"

const char* const programVersion = "1.3.2";
const char* const updaterHost = PELLIDO_UPDATER_HOST;
const char* const updateKey = PELLIDO_UPDATE_KEY;
