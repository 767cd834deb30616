// Checks on the offered version text and on a downloaded release.
#include "update/release_check.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "update/signature.h"
#include "util/system_dlls.h"
#include "util/text.h"

namespace {

// The fixed file version of a version resource block.
int versionOfBlock(void* block, unsigned long long* version)
{
    VS_FIXEDFILEINFO* info = nullptr;
    UINT size = 0;
    if (!sys::VerQueryValueA(block, "\\", reinterpret_cast<void**>(&info), &size) || !info ||
        size < sizeof *info || info->dwSignature != 0xFEEF04BD)
        return 0;
    *version = (static_cast<unsigned long long>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
    return 1;
}

// The text of `name` in the first language of a version resource block,
// copied into `buffer`. 0 when the block has no such value or it does not fit.
int versionString(void* block, const char* name, char* buffer, size_t size)
{
    struct Language {
        WORD language;
        WORD codePage;
    }* languages = nullptr;
    UINT length = 0;
    if (!sys::VerQueryValueA(block, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&languages), &length) ||
        !languages || length < sizeof *languages)
        return 0;
    // The block's key: language and code page as eight hexadecimal digits.
    unsigned long key = (static_cast<unsigned long>(languages->language) << 16) | languages->codePage;
    char code[9];
    for (int i = 0; i < 8; ++i)
        code[i] = "0123456789abcdef"[(key >> (28 - 4 * i)) & 0xF];
    code[8] = '\0';
    char query[96];
    if (!copyText(query, "\\StringFileInfo\\") || !appendText(query, code) || !appendText(query, "\\") ||
        !appendText(query, name))
        return 0;
    char* value = nullptr;
    if (!sys::VerQueryValueA(block, query, reinterpret_cast<void**>(&value), &length) || !value)
        return 0;
    // The length counts the terminator where there is one; cut there either way.
    size_t count = strnlen(value, length);
    if (count >= size)
        return 0;
    memcpy(buffer, value, count);
    buffer[count] = '\0';
    return 1;
}

// The running image's version resource, in a block VerQueryValue may write to
// as GetFileVersionInfo gives one. Empty when there is none.
std::vector<char> ownVersionBlock()
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    DWORD size = found ? SizeofResource(nullptr, found) : 0;
    if (!data || size == 0)
        return {};
    std::vector<char> block(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    block.resize(2 * size);
    return block;
}

// The version resource of the file at `path`; empty when it has none.
std::vector<char> fileVersionBlock(const char* path)
{
    DWORD handle = 0;
    DWORD size = path ? sys::GetFileVersionInfoSizeA(path, &handle) : 0;
    if (size == 0)
        return {};
    std::vector<char> block(size);
    if (!sys::GetFileVersionInfoA(path, 0, size, block.data()))
        return {};
    return block;
}

// Whether two version resources name the same program: the same original file
// name and product name, compared without regard to letter case.
int sameProgram(std::vector<char>& offered, std::vector<char>& running)
{
    for (const char* name : {"OriginalFilename", "ProductName"}) {
        char offeredText[256];
        char runningText[256];
        if (!versionString(offered.data(), name, offeredText, sizeof offeredText) ||
            !versionString(running.data(), name, runningText, sizeof runningText) || !runningText[0] ||
            lstrcmpiA(offeredText, runningText) != 0)
            return 0;
    }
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

int parseVersionText(const char* text, unsigned long long* version)
{
    if (!text || !version)
        return 0;
    unsigned long long parts[4] = {0, 0, 0, 0};
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == 4 || *p < '0' || *p > '9')
            return 0;
        unsigned long number = 0;
        while (*p >= '0' && *p <= '9') {
            number = number * 10 + static_cast<unsigned long>(*p++ - '0');
            if (number > 0xFFFF)
                return 0;
        }
        parts[count++] = number;
        if (*p == '\0')
            break;
        if (*p++ != '.')
            return 0;
    }
    *version = (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3];
    return 1;
}

int offeredIsNewer(const char* stored, const char* offered)
{
    unsigned long long offeredVersion = 0;
    unsigned long long storedVersion = 0;
    if (!parseVersionText(offered, &offeredVersion))
        return 0;
    if (!parseVersionText(stored, &storedVersion))
        storedVersion = 0;
    return offeredVersion > storedVersion;
}

int fileVersion(const char* path, unsigned long long* version)
{
    if (!version)
        return 0;
    std::vector<char> block = fileVersionBlock(path);
    return !block.empty() && versionOfBlock(block.data(), version);
}

int ownFileVersion(unsigned long long* version)
{
    if (!version)
        return 0;
    // The running image's own resource, not whatever file its path names now.
    std::vector<char> block = ownVersionBlock();
    return !block.empty() && versionOfBlock(block.data(), version);
}

int acceptRelease(const char* path, const unsigned char* signature, size_t signatureSize,
                  const char* publicKeyHex)
{
    if (!verifyFileSignature(path, signature, signatureSize, publicKeyHex))
        return 0;
    // The key may sign other files too: only this program's own executable,
    // by the names in its version resource, is a release of it.
    std::vector<char> offeredBlock = fileVersionBlock(path);
    std::vector<char> runningBlock = ownVersionBlock();
    unsigned long long offered = 0;
    unsigned long long running = 0;
    return !offeredBlock.empty() && !runningBlock.empty() && versionOfBlock(offeredBlock.data(), &offered) &&
           versionOfBlock(runningBlock.data(), &running) && offered > running &&
           sameProgram(offeredBlock, runningBlock);
}
