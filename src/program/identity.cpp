// Compiled once per executable, with that build's home server.
#include "program/identity.h"

#include "version.h"

// Without the header's extern declarations these constants would be visible in this file alone.
const char* const programVersion = PELLIDO_VERSION_TEXT;
const char* const updaterHost = PELLIDO_UPDATER_HOST;
const char* const updateKey = PELLIDO_UPDATE_KEY;

extern const char builtInSite[] = PELLIDO_DEFAULT_SITE;
extern const char builtInHome[] = PELLIDO_DEFAULT_HOME;

const long long maxArchiveBytes = PELLIDO_MAX_ARCHIVE_BYTES;
// Seconds become milliseconds in unsigned long, 32 bits on Windows: 30 gives 30000, and above
// 4294967 the product wraps.
const RequestBounds requestBounds = {PELLIDO_REQUEST_GRACE_SECONDS * 1000UL, PELLIDO_FLOOR_BYTES_PER_SECOND,
                                     PELLIDO_CONNECT_TIMEOUT_SECONDS * 1000UL,
                                     PELLIDO_TRANSFER_TIMEOUT_SECONDS * 1000UL};
