// SHA-256 on CNG, loaded from the system directory.
#include "util/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <memory>

#include "util/system_dlls.h"

namespace {

using FileHandle = std::unique_ptr<void, decltype(&CloseHandle)>;

int isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Both fields are nulled before anything can fail, so sha256End may follow a failed start, as it
// does in sha256File. The handles are stored only once both exist.
int sha256Begin(Sha256& digest)
{
    digest.algorithm = nullptr;
    digest.hash = nullptr;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (sys::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return 0;
    // The provider is already open here and digest does not hold it yet, so it must be closed
    // before returning.
    if (sys::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0) {
        sys::BCryptCloseAlgorithmProvider(algorithm, 0);
        return 0;
    }
    digest.algorithm = algorithm;
    digest.hash = hash;
    return 1;
}

int sha256Add(Sha256& digest, const void* data, size_t size)
{
    if (!digest.hash)
        return 0;
    // CNG takes at most 4 GiB at a time; callers hand over pieces far smaller.
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // Pieces are capped at 1 GiB, which fits a ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        if (sys::BCryptHashData(digest.hash, const_cast<PUCHAR>(bytes), piece, 0) != 0)
            return 0;
        bytes += piece;
        size -= piece;
    }
    return 1;
}

int sha256End(Sha256& digest, unsigned char* out)
{
    // A null out skips the finish but not the releases below; the hash goes before the provider it
    // was created from.
    int filled = digest.hash && out && sys::BCryptFinishHash(digest.hash, out, sha256Size, 0) == 0;
    if (digest.hash)
        sys::BCryptDestroyHash(digest.hash);
    if (digest.algorithm)
        sys::BCryptCloseAlgorithmProvider(digest.algorithm, 0);
    // With the handles nulled, a second sha256End releases nothing and sha256Add returns 0.
    digest.hash = nullptr;
    digest.algorithm = nullptr;
    return filled;
}

int sha256File(const char* path, unsigned char* out)
{
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr),
                    &CloseHandle);
    // INVALID_HANDLE_VALUE is not null, so without release() the unique_ptr would pass it to
    // CloseHandle.
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return 0;
    }
    Sha256 digest;
    int ok = sha256Begin(digest);
    // Static keeps 64 KiB off the stack; calls share the buffer and must not overlap.
    static unsigned char piece[65536];
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file.get(), piece, sizeof piece, &got, nullptr)) {
            ok = 0;
            break;
        }
        // A successful read of zero bytes is the end of the file.
        if (got == 0)
            break;
        ok = sha256Add(digest, piece, got);
    }
    // Reached after read and hash failures too, so the handles are released; the null then leaves
    // out untouched and returns 0.
    return sha256End(digest, ok ? out : nullptr);
}

void sha256Text(const unsigned char* digest, char* text)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < sha256Size; ++i) {
        // High four bits first: 0xA7 becomes "a7".
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    text[2 * sha256Size] = '\0';
}

int isSha256Text(const char* text)
{
    if (!text)
        return 0;
    int count = 0;
    for (; text[count]; ++count)
        if (count >= 2 * sha256Size || !isHexDigit(text[count]))
            return 0;
    return count == 2 * sha256Size;
}
