// Checks on the offered version text and on a downloaded release.
#include "update/release_check.h"

#include <windows.h>

#include <cstring>
#include <string>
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

// The whole content of the file held by `file`, read from its start; false
// when it cannot be read or is longer than a release may be.
bool readHeld(HANDLE file, std::vector<char>& content)
{
    LARGE_INTEGER size;
    LARGE_INTEGER start = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > maxReleaseBytes ||
        !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    content.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < content.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(content.size() - done < (1u << 20) ? content.size() - done : (1u << 20));
        if (!ReadFile(file, content.data() + done, want, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

// A structure of type T at `offset` of `image`, copied out; false when it
// does not lie wholly inside.
template <typename T>
bool readAt(const std::vector<char>& image, size_t offset, T& value)
{
    if (offset > image.size() || sizeof value > image.size() - offset)
        return false;
    memcpy(&value, image.data() + offset, sizeof value);
    return true;
}

// The version resource of the executable image `image` (a file's bytes), in a
// block VerQueryValue may write to, as GetFileVersionInfo gives one: the first
// name and language under the version type. Empty when there is none or the
// image does not hold together.
std::vector<char> imageVersionBlock(const std::vector<char>& image)
{
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    WORD magic = 0;
    if (!readAt(image, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
        return {};
    size_t nt = static_cast<size_t>(dos.e_lfanew);
    size_t optional = nt + sizeof signature + sizeof header;
    if (!readAt(image, nt, signature) || signature != IMAGE_NT_SIGNATURE || !readAt(image, nt + sizeof signature, header) ||
        !readAt(image, optional, magic))
        return {};
    // The resource directory's place, from either kind of optional header.
    IMAGE_DATA_DIRECTORY resources = {};
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        IMAGE_OPTIONAL_HEADER64 fields;
        if (!readAt(image, optional, fields) || fields.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE)
            return {};
        resources = fields.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        IMAGE_OPTIONAL_HEADER32 fields;
        if (!readAt(image, optional, fields) || fields.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE)
            return {};
        resources = fields.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else {
        return {};
    }
    // Where an address of the loaded image lies in the file, for `size` bytes.
    auto fileOffset = [&](DWORD rva, DWORD size, size_t& offset) {
        size_t sections = optional + header.SizeOfOptionalHeader;
        for (WORD i = 0; i < header.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            if (!readAt(image, sections + i * sizeof section, section))
                return false;
            if (rva >= section.VirtualAddress && size <= section.SizeOfRawData &&
                rva - section.VirtualAddress <= section.SizeOfRawData - size) {
                offset = section.PointerToRawData + (rva - section.VirtualAddress);
                return offset <= image.size() && size <= image.size() - offset;
            }
        }
        return false;
    };
    size_t root = 0;
    if (resources.VirtualAddress == 0 || !fileOffset(resources.VirtualAddress, sizeof(IMAGE_RESOURCE_DIRECTORY), root))
        return {};
    // Three levels: the version type, then its first name, then that name's
    // first language, which leads to the data.
    DWORD next = 0;
    for (int level = 0; level < 3; ++level) {
        IMAGE_RESOURCE_DIRECTORY directory;
        size_t at = root + next;
        if (!readAt(image, at, directory))
            return {};
        int count = directory.NumberOfNamedEntries + directory.NumberOfIdEntries;
        bool found = false;
        for (int i = 0; i < count && !found; ++i) {
            DWORD entry[2];  // name or id, then the offset of what it leads to
            if (!readAt(image, at + sizeof directory + i * sizeof entry, entry))
                return {};
            bool isDirectory = (entry[1] & 0x80000000) != 0;
            if ((level == 0 && entry[0] != reinterpret_cast<ULONG_PTR>(RT_VERSION)) || isDirectory != (level < 2))
                continue;
            next = entry[1] & 0x7FFFFFFF;
            found = true;
        }
        if (!found)
            return {};
    }
    IMAGE_RESOURCE_DATA_ENTRY data;
    size_t offset = 0;
    if (!readAt(image, root + next, data) || data.Size == 0 || !fileOffset(data.OffsetToData, data.Size, offset))
        return {};
    std::vector<char> block(image.begin() + static_cast<std::ptrdiff_t>(offset),
                            image.begin() + static_cast<std::ptrdiff_t>(offset + data.Size));
    block.resize(2 * block.size());
    return block;
}

// Whether two version resources name the same program: the same original file
// name, product name and home server, compared without regard to letter case.
// The home server too, as a build for a test or staging server is signed with
// the same key, and taking it would move every later update to its server.
int sameProgram(std::vector<char>& offered, std::vector<char>& running)
{
    for (const char* name : {"OriginalFilename", "ProductName", "HomeServer"}) {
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

int versionText(unsigned long long version, char* text, size_t size)
{
    char result[32] = "";
    int parts = (version & 0xFFFF) ? 4 : 3;
    for (int i = 0; i < parts; ++i) {
        if (i)
            appendText(result, ".");
        appendText(result, std::to_string((version >> (48 - 16 * i)) & 0xFFFF).c_str());
    }
    return copyText(text, size, result);
}

HANDLE openRelease(const char* path)
{
    return path ? CreateFileA(path, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)
                : INVALID_HANDLE_VALUE;
}

int acceptRelease(const char* path, const unsigned char* signature, size_t signatureSize,
                  const char* publicKeyHex)
{
    HANDLE release = openRelease(path);
    if (release == INVALID_HANDLE_VALUE)
        return 0;
    int accepted = acceptHeldRelease(release, signature, signatureSize, publicKeyHex);
    CloseHandle(release);
    return accepted;
}

int renameHeldRelease(HANDLE release, const char* target, int replace)
{
    // The rename goes through the handle that was checked: a rename by path
    // would move whatever file carries the name by then.
    wchar_t wideTarget[MAX_PATH];
    int length = target ? MultiByteToWideChar(CP_ACP, 0, target, -1, wideTarget, ARRAYSIZE(wideTarget)) : 0;
    if (length <= 1)
        return 0;
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(length) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>((length - 1) * sizeof(wchar_t));
    memcpy(rename->FileName, wideTarget, static_cast<size_t>(length) * sizeof(wchar_t));
    return SetFileInformationByHandle(release, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

int acceptHeldRelease(HANDLE release, const unsigned char* signature, size_t signatureSize,
                      const char* publicKeyHex)
{
    // Read once through the held handle: what is checked is what is renamed.
    std::vector<char> content;
    if (release == INVALID_HANDLE_VALUE || !readHeld(release, content) ||
        !verifyDataSignature(content.data(), content.size(), signature, signatureSize, publicKeyHex))
        return 0;
    // The key may sign other files too: only this program's own executable,
    // by the names in its version resource, is a release of it.
    std::vector<char> offeredBlock = imageVersionBlock(content);
    std::vector<char> runningBlock = ownVersionBlock();
    unsigned long long offered = 0;
    unsigned long long running = 0;
    return !offeredBlock.empty() && !runningBlock.empty() && versionOfBlock(offeredBlock.data(), &offered) &&
           versionOfBlock(runningBlock.data(), &running) && offered > running &&
           sameProgram(offeredBlock, runningBlock);
}
