// Version texts: the version the home server offers, read as a file version,
// and a file version written as the program writes its own.
#pragma once

#include <cstddef>

// Cuts trailing blanks, CRs and LFs off `text` in place: a version file ends
// with a line end as a matter of course, and that is no part of the version.
void trimVersionText(char* text);

// Reads a version text of one to four decimal numbers of at most 65535, split
// by dots, into the file version's form (major highest, missing numbers 0), so
// "1.3.2" and "1.3.2.0" are one version. 0 for any other text.
int parseVersionText(const char* text, unsigned long long* version);

// Non-zero when `offered` is a higher version than `stored`, compared as the
// file versions the release check compares: "1.3.10" is newer than "1.3.2",
// "1.3.2.0" is not newer than "1.3.2", and an offer that is no version never
// is. A stored text that is no version counts as the lowest.
int offeredIsNewer(const char* stored, const char* offered);

// Writes `version` (a file version as fileVersion gives it) as the program
// writes its own version text: three numbers, and the fourth when it is not 0
// ("1.3.2", "1.3.2.1"). 0 when it does not fit.
int versionText(unsigned long long version, char* text, size_t size);
template <size_t N>
int versionText(unsigned long long version, char (&text)[N]) { return versionText(version, text, N); }
