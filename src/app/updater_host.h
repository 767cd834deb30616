// The program's version and the host name of its home server.
#pragma once

extern const char* const programVersion;

// Chosen at build time; end-to-end tests build the program with a loopback address.
extern const char* const updaterHost;
