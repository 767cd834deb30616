// Path splitting, the folder-confinement test and the command line's program path.
#include "util/paths.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "util/text.h"

int isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

namespace {

template <typename Char>
size_t untilFinalSeparators(const Char* path, size_t length)
{
    while (length > 1 && isSeparator(path[length - 1]))
        --length;
    return length;
}

template <typename Char>
size_t trimmedLevelLength(const Char* level, size_t length)
{
    while (length > 0 && (level[length - 1] == '.' || level[length - 1] == ' '))
        --length;
    return length;
}

}  // namespace

size_t lengthWithoutFinalSeparators(const char* path, size_t length) { return untilFinalSeparators(path, length); }

std::wstring withoutFinalSeparators(std::wstring path)
{
    path.resize(untilFinalSeparators(path.c_str(), path.size()));
    return path;
}

size_t lengthWithoutTrailingDotsAndBlanks(const char* level, size_t length)
{
    return trimmedLevelLength(level, length);
}

size_t lengthWithoutTrailingDotsAndBlanks(const wchar_t* level, size_t length)
{
    return trimmedLevelLength(level, length);
}

int isFullPath(const char* path)
{
    if (!path)
        return 0;
    int drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                isSeparator(path[2]);
    int unc = isSeparator(path[0]) && isSeparator(path[1]) && path[2] && !isSeparator(path[2]);
    return drive || unc;
}

namespace {

enum { componentLimit = 256, driveLimit = 3 };

struct PathComponents {
    char drive[driveLimit];
    char dir[componentLimit];
    char name[componentLimit];
    char type[componentLimit];
};

// Copies [begin, end) into a component; 0 when it does not fit.
int takeRange(char* dest, size_t size, const char* begin, const char* end)
{
    size_t length = static_cast<size_t>(end - begin);
    if (length >= size)
        return 0;
    memcpy(dest, begin, length);
    dest[length] = '\0';
    return 1;
}

int splitPath(const char* path, PathComponents& parts)
{
    const char* rest = path;
    const char* driveEnd = path;
    if (path[0] && !IsDBCSLeadByte(static_cast<BYTE>(path[0])) && path[1] == ':')
        driveEnd = rest = path + 2;

    // The last separator and the last dot after it, stepping over the trail
    // bytes of double-byte characters so they never count as either.
    const char* lastSeparator = nullptr;
    const char* lastDot = nullptr;
    for (const char* p = rest; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/') {
            lastSeparator = p;
            lastDot = nullptr;
        } else if (*p == '.') {
            lastDot = p;
        }
    }
    const char* nameStart = lastSeparator ? lastSeparator + 1 : rest;
    const char* end = path + strlen(path);
    const char* nameEnd = lastDot ? lastDot : end;
    return takeRange(parts.drive, sizeof parts.drive, path, driveEnd) &&
           takeRange(parts.dir, sizeof parts.dir, rest, nameStart) &&
           takeRange(parts.name, sizeof parts.name, nameStart, nameEnd) &&
           takeRange(parts.type, sizeof parts.type, nameEnd, end);
}

// Dots and blanks alone with at least two dots: the system trims the trailing
// dots and blanks of a component, which may leave "..".
int stepsUp(const wchar_t* begin, const wchar_t* end)
{
    int dots = 0;
    for (const wchar_t* c = begin; c < end; ++c) {
        if (*c == L'.')
            ++dots;
        else if (*c != L' ')
            return 0;
    }
    return dots >= 2;
}

// ASCII letters in either case against an upper-case word; no other letter
// folds into one of them.
int sameLetters(const wchar_t* text, const char* upper, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = text[i] >= L'a' && text[i] <= L'z' ? static_cast<wchar_t>(text[i] - 32) : text[i];
        if (c != static_cast<wchar_t>(upper[i]))
            return 0;
    }
    return 1;
}

// The system takes a component for a device by its part before the first dot,
// trailing blanks removed, so an extension does not make "aux" a file. The
// numbered ports count the superscript digits one to three as digits too.
int namesDevice(const wchar_t* begin, const wchar_t* end)
{
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL"};
    const wchar_t* stem = begin;
    while (stem < end && *stem != L'.')
        ++stem;
    while (stem > begin && stem[-1] == L' ')
        --stem;
    size_t length = static_cast<size_t>(stem - begin);
    if (length == 3) {
        for (const char* device : devices)
            if (sameLetters(begin, device, 3))
                return 1;
        return 0;
    }
    wchar_t digit = length == 4 ? begin[3] : 0;
    bool numbered = (digit >= L'1' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    return numbered && (sameLetters(begin, "COM", 3) || sameLetters(begin, "LPT", 3));
}

}  // namespace

int staysInsideFolderW(const wchar_t* path)
{
    if (!path || isSeparator(path[0]) || wcschr(path, L':'))
        return 0;
    const wchar_t* begin = path;
    for (;;) {
        const wchar_t* end = begin;
        while (*end && !isSeparator(*end))
            ++end;
        if (stepsUp(begin, end) || namesDevice(begin, end))
            return 0;
        if (!*end)
            return 1;
        begin = end + 1;
    }
}

int staysInsideFolder(const char* path)
{
    // Judged as the system will read it: the code page decides which bytes are
    // separators, dots or superscript digits.
    wchar_t wide[MAX_PATH * 2];
    if (!path)
        return 0;
    int length = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, ARRAYSIZE(wide));
    return length > 0 && staysInsideFolderW(wide);
}

const char* pathPart(const char* path, const char* selector)
{
    static char result[MAX_PATH];
    result[0] = '\0';
    if (!path || !selector)
        return result;
    if (*path == '"')
        ++path;

    PathComponents parts;
    if (!splitPath(path, parts))
        return result;

    int fits = 1;
    if (strstr(selector, "drive"))
        fits = fits && appendText(result, parts.drive);
    if (strstr(selector, "dir"))
        fits = fits && appendText(result, parts.dir);
    if (strstr(selector, "name"))
        fits = fits && appendText(result, parts.name);
    if (strstr(selector, "type"))
        fits = fits && appendText(result, parts.type);
    if (!fits) {
        result[0] = '\0';  // a cut path would name some other file
        return result;
    }
    size_t length = strlen(result);
    if (length && result[length - 1] == '"')
        result[length - 1] = '\0';
    return result;
}

namespace {

// Copies [begin, end) into `buffer`; an empty buffer and 0 when it does not fit.
int takeWord(char* buffer, size_t size, const char* begin, const char* end)
{
    if (size == 0)
        return 0;
    if (!takeRange(buffer, size, begin, end)) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

// Whether [begin, end), made full against the current directory, with or
// without ".exe", is `modulePath`, case ignored.
int namesModule(const char* begin, const char* end, const char* modulePath)
{
    char candidate[MAX_PATH];
    if (!takeRange(candidate, sizeof candidate, begin, end))
        return 0;
    for (int withExtension = 0; withExtension < 2; ++withExtension) {
        char full[MAX_PATH];
        if (withExtension && !appendText(candidate, ".exe"))
            return 0;
        DWORD length = GetFullPathNameA(candidate, ARRAYSIZE(full), full, nullptr);
        if (length > 0 && length < ARRAYSIZE(full) && lstrcmpiA(full, modulePath) == 0)
            return 1;
    }
    return 0;
}

}  // namespace

int ownPathFromCommandLine(const char* line, const char* modulePath, char* buffer, size_t size)
{
    if (*line == '"') {
        const char* begin = line + 1;
        const char* end = strchr(begin, '"');
        return takeWord(buffer, size, begin, end ? end : begin + strlen(begin));
    }
    // Unquoted, the system tries the text up to each blank in turn, shortest
    // first, until one names a program: "C:\Program Files\x.exe -uninstall"
    // runs "C:\Program Files\x.exe" when there is no "C:\Program.exe". The
    // program is the first such text that names this module.
    const char* firstBlank = strchr(line, ' ');
    for (const char* end = firstBlank; modulePath && modulePath[0]; end = strchr(end + 1, ' ')) {
        const char* stop = end ? end : line + strlen(line);
        if (namesModule(line, stop, modulePath))
            return takeWord(buffer, size, line, stop);
        if (!end)
            break;
    }
    return takeWord(buffer, size, line, firstBlank ? firstBlank : line + strlen(line));
}

int readOwnExePath(char* buffer, size_t size)
{
    char modulePath[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, modulePath, ARRAYSIZE(modulePath));
    if (length == 0 || length >= ARRAYSIZE(modulePath))
        modulePath[0] = '\0';
    return ownPathFromCommandLine(GetCommandLineA(), modulePath, buffer, size);
}
