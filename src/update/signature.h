// Whether a downloaded release was signed with the publisher's key: ECDSA
// P-256 over the SHA-256 of the whole file, checked with the platform's CNG.
#pragma once

#include <cstddef>

// A release signature: r then s, 32 bytes each, big-endian.
enum { releaseSignatureSize = 64 };

// Reads a public key written as 128 hex digits (X then Y, either case) into
// `key`. Non-zero when the text is exactly that; `key` is undefined otherwise.
int parsePublicKey(const char* hex, unsigned char key[64]);

// Non-zero when `signature` is exactly releaseSignatureSize bytes and is a
// valid signature by `publicKeyHex` over the SHA-256 of the file at `path`.
// 0 for any other length, a malformed key, an unreadable file or a bad signature.
int verifyFileSignature(const char* path, const unsigned char* signature, size_t signatureSize,
                        const char* publicKeyHex);

// The same over `size` bytes at `data`, a file read once and held.
int verifyDataSignature(const void* data, size_t size, const unsigned char* signature, size_t signatureSize,
                        const char* publicKeyHex);
