// Decoding and spelling of zip entry names.
#include "archive/entry_name.h"

#include <windows.h>

#include <cwchar>

#include "util/paths.h"

namespace {

// Code page 437 above 0x7F, the code page of names without the UTF-8 flag.
const wchar_t codePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};


// Letters no file name may hold. A name is never best-fit into another one.
int holdable(const wchar_t* name)
{
    for (const wchar_t* c = name; *c; ++c)
        if (*c < 0x20 || wcschr(L"<>:\"|?*", *c))
            return 0;
    return 1;
}

}  // namespace

int decodeEntryName(const char* stored, int utf8, wchar_t* decoded, size_t size)
{
    if (!decoded || size == 0)
        return 0;
    decoded[0] = L'\0';
    if (!stored)
        return 0;
    if (utf8) {
        int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, stored, -1, decoded,
                                         static_cast<int>(size));
        if (length <= 0) {
            decoded[0] = L'\0';
            return 0;
        }
        return 1;
    }
    size_t at = 0;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(stored); *byte; ++byte) {
        if (at + 1 >= size) {
            decoded[0] = L'\0';
            return 0;
        }
        decoded[at++] = *byte < 0x80 ? static_cast<wchar_t>(*byte) : codePage437[*byte - 0x80];
    }
    decoded[at] = L'\0';
    return 1;
}

int entryPath(const wchar_t* name, std::wstring& path)
{
    path.clear();
    if (!name || !staysInsideFolderW(name) || !holdable(name))
        return 0;
    for (const wchar_t* part = name; *part;) {
        size_t length = 0;
        while (part[length] && !isSeparator(part[length]))
            ++length;
        size_t kept = lengthWithoutTrailingDotsAndBlanks(part, length);
        if (kept > 0) {
            if (!path.empty())
                path += L'\\';
            path.append(part, kept);
        }
        part += length;
        if (*part)
            ++part;
    }
    return 1;
}
