// SHA-256 through the system's CNG, over a stream of pieces or a whole file:
// what a signature covers and what a catalogue promises for an archive.
#pragma once

#include <cstddef>

enum { sha256Size = 32 };

// A digest in progress. Starts empty (all null); sha256Begin fills it and
// sha256End releases it, whatever happened in between.
struct Sha256 {
    void* algorithm;
    void* hash;
};

// Starts a digest. 1 on success; on 0 nothing is held.
int sha256Begin(Sha256& digest);
// Adds `size` bytes. 1 on success.
int sha256Add(Sha256& digest, const void* data, size_t size);
// Puts the digest into `out` (sha256Size bytes) when `out` is not null and
// releases it. 1 when `out` was filled.
int sha256End(Sha256& digest, unsigned char* out);

// The SHA-256 of the whole file at `path` into `out`. 1 on success.
int sha256File(const char* path, unsigned char* out);

// `digest` as 64 lower-case hex digits into `text` (65 bytes).
void sha256Text(const unsigned char* digest, char* text);

// Non-zero when `text` is exactly 64 hex digits (either case).
int isSha256Text(const char* text);
