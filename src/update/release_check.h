// What makes a file from the home server acceptable as the program's next
// version: the release signature and the version resource of the file itself,
// checked and moved through one handle. (The offered version text is
// update/version_text.h; version resources are update/version_resource.h.)
#pragma once

#include <windows.h>

#include <cstddef>

// The largest executable taken from the home server; a longer body is refused
// before more than this is written.
constexpr long long maxReleaseBytes = 64LL * 1024 * 1024;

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
