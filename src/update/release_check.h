// What makes a file from the home server acceptable as the program's next
// version: the offered version text, the release signature and the version
// resource of the file itself.
#pragma once

#include <windows.h>

#include <cstddef>

// The largest executable taken from the home server; a longer body is refused
// before more than this is written.
constexpr long long maxReleaseBytes = 64LL * 1024 * 1024;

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

// The file version (major, minor, build, revision in 16 bits each, major
// highest) of the executable at `path` from its version resource. 1 on
// success, 0 when the file has none or cannot be read.
int fileVersion(const char* path, unsigned long long* version);

// The file version of the running program's own version resource. 1 on success.
int ownFileVersion(unsigned long long* version);

// Writes `version` (a file version as fileVersion gives it) as the program
// writes its own version text: three numbers, and the fourth when it is not 0
// ("1.3.2", "1.3.2.1"). 0 when it does not fit.
int versionText(unsigned long long version, char* text, size_t size);
template <size_t N>
int versionText(unsigned long long version, char (&text)[N]) { return versionText(version, text, N); }

// Opens the downloaded release at `path` for its check and its move: read and
// delete (rename) access, shared for reading only, so while the handle is open
// no one else can write, rename or delete the file. The caller closes it;
// INVALID_HANDLE_VALUE when the file cannot be opened so.
HANDLE openRelease(const char* path);

// Non-zero when the file held by `release` (from openRelease, read through
// that handle, at most maxReleaseBytes) may replace the running program:
// signed by the key `publicKeyHex` with `signature` (exactly 64 bytes), its
// file version higher than the running program's, so an older signed release
// offered again is refused whatever version text announces it, and its version
// resource naming the same original file name, product name and home server as
// the running program's (letter case aside), so a file signed with the key for
// another purpose, or a build made for another server, is no release of it.
int acceptHeldRelease(HANDLE release, const unsigned char* signature, size_t signatureSize,
                      const char* publicKeyHex);

// acceptHeldRelease for the file at `path`, opened and closed here.
int acceptRelease(const char* path, const unsigned char* signature, size_t signatureSize,
                  const char* publicKeyHex);

// Renames the file held by `release` to `target`, replacing a file there when
// `replace` is non-zero: the file that was checked, whatever its old name
// shows now. 1 on success.
int renameHeldRelease(HANDLE release, const char* target, int replace);
