// Version resources: found through the system for a file or the running
// image, and walked by hand through the PE headers for a download's bytes.
#include "update/version_resource.h"

#include <windows.h>

#include <cstring>

#include "util/system_dlls.h"
#include "util/text.h"

namespace {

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

}  // namespace

VersionBlock ownVersionBlock()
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

VersionBlock fileVersionBlock(const char* path)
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

VersionBlock imageVersionBlock(const std::vector<char>& image)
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

int blockFileVersion(VersionBlock& block, unsigned long long* version)
{
    VS_FIXEDFILEINFO* info = nullptr;
    UINT size = 0;
    if (!sys::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &size) || !info ||
        size < sizeof *info || info->dwSignature != 0xFEEF04BD)
        return 0;
    *version = (static_cast<unsigned long long>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
    return 1;
}

int blockVersionString(VersionBlock& block, const char* name, char* buffer, size_t size)
{
    struct Language {
        WORD language;
        WORD codePage;
    }* languages = nullptr;
    UINT length = 0;
    if (!sys::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&languages), &length) ||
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
    if (!sys::VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &length) || !value)
        return 0;
    // The length counts the terminator where there is one; cut there either way.
    size_t count = strnlen(value, length);
    if (count >= size)
        return 0;
    memcpy(buffer, value, count);
    buffer[count] = '\0';
    return 1;
}

int fileVersion(const char* path, unsigned long long* version)
{
    if (!version)
        return 0;
    VersionBlock block = fileVersionBlock(path);
    return !block.empty() && blockFileVersion(block, version);
}

int ownFileVersion(unsigned long long* version)
{
    if (!version)
        return 0;
    // The running image's own resource, not whatever file its path names now.
    VersionBlock block = ownVersionBlock();
    return !block.empty() && blockFileVersion(block, version);
}
