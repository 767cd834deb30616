// Checks on the offered version text and on a downloaded release.
#include "update/release_check.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "update/signature.h"

namespace {

// The fixed file version of a version resource block.
int versionOfBlock(void* block, unsigned long long* version)
{
    VS_FIXEDFILEINFO* info = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(block, "\\", reinterpret_cast<void**>(&info), &size) || !info ||
        size < sizeof *info || info->dwSignature != 0xFEEF04BD)
        return 0;
    *version = (static_cast<unsigned long long>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
    return 1;
}

}  // namespace

void trimVersionText(char* text)
{
    if (!text)
        return;
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    text[length] = '\0';
}

int offeredIsNewer(const char* stored, const char* offered)
{
    if (!stored || !offered)
        return 0;
    for (size_t i = 0; offered[i]; ++i) {
        unsigned char o = static_cast<unsigned char>(offered[i]);
        unsigned char s = static_cast<unsigned char>(stored[i]);
        if (s != o)
            return s < o;  // the stored text's end (0) is smaller than any byte
    }
    return 0;
}

int fileVersion(const char* path, unsigned long long* version)
{
    if (!path || !version)
        return 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return 0;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data()))
        return 0;
    return versionOfBlock(block.data(), version);
}

int ownFileVersion(unsigned long long* version)
{
    if (!version)
        return 0;
    // The running image's own resource, not whatever file its path names now.
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    DWORD size = found ? SizeofResource(nullptr, found) : 0;
    if (!data || size == 0)
        return 0;
    // VerQueryValue wants a block it may write to, as GetFileVersionInfo gives.
    std::vector<char> block(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    block.resize(2 * size);
    return versionOfBlock(block.data(), version);
}

int acceptRelease(const char* path, const unsigned char* signature, size_t signatureSize,
                  const char* publicKeyHex)
{
    if (!verifyFileSignature(path, signature, signatureSize, publicKeyHex))
        return 0;
    unsigned long long offered = 0;
    unsigned long long running = 0;
    return fileVersion(path, &offered) && ownFileVersion(&running) && offered > running;
}
