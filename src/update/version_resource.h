// Version resources: the running program's own, an installed file's, and the
// one inside an executable's bytes (a download not yet loaded by anybody),
// with the fixed file version and the texts they hold.
#pragma once

#include <cstddef>
#include <vector>

// A version resource as GetFileVersionInfo gives one, in a block that
// VerQueryValue may write to; empty when there is none.
using VersionBlock = std::vector<char>;

// The running image's own version resource, not whatever file its path names now.
VersionBlock ownVersionBlock();

// The version resource of the file at `path`.
VersionBlock fileVersionBlock(const char* path);

// The version resource of the executable image `image` (a file's bytes): the
// first name and language under the version type. Empty when there is none or
// the image does not hold together; nothing outside `image` is ever read.
VersionBlock imageVersionBlock(const std::vector<char>& image);

// The fixed file version of `block` (major, minor, build, revision in 16 bits
// each, major highest). 1 on success.
int blockFileVersion(VersionBlock& block, unsigned long long* version);

// The text of `name` in the first language of `block`, copied into `buffer`.
// 0 when the block has no such value or it does not fit.
int blockVersionString(VersionBlock& block, const char* name, char* buffer, size_t size);

// The file version of the executable at `path` from its version resource. 1 on
// success, 0 when the file has none or cannot be read.
int fileVersion(const char* path, unsigned long long* version);

// The file version of the running program's own version resource. 1 on success.
int ownFileVersion(unsigned long long* version);
