// The program's version and the host name of its home server.
#pragma once

#include "web/fetcher.h"

extern const char* const programVersion;

// Chosen at build time; end-to-end tests build the program with a loopback address.
extern const char* const updaterHost;

// The hosts a catalogue without "site" or "home" lines means, chosen with the
// home server (handed to the catalogue at start).
extern const char builtInSite[];
extern const char builtInHome[];

// The largest archive taken for a tool whose catalogue line names no size;
// a longer body is refused before more than this is written.
extern const long long maxArchiveBytes;

// What a request may take before it is given up, handed to the fetcher at
// start.
extern const RequestBounds requestBounds;

// The publisher's public key that a new version must be signed with: 128 hex
// digits, X then Y of a P-256 point. Chosen at build time like the host.
extern const char* const updateKey;
