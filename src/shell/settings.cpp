// The settings store on the registry's ANSI functions; trees are deleted by
// their wide names. No handle outlives a call.
#include "shell/settings.h"

#include <cstring>
#include <memory>
#include <type_traits>

#include "util/text.h"

const char* const defaultSettingsKey = "Software\\Ondravel\\Pellido";

namespace {

enum { bufferSize = 512 };

using RegKey = std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)>;

RegKey adopt(HKEY key) { return RegKey(key, &RegCloseKey); }

struct SettingName {
    char keyPath[bufferSize];
    char valueName[bufferSize];
};

// Splits at the last backslash. 0 when the name is too long to address safely:
// a cut name would address some other value.
int splitName(const char* name, SettingName& split)
{
    if (!name || !copyText(split.keyPath, name))
        return 0;
    char* lastBackslash = strrchr(split.keyPath, '\\');
    if (!lastBackslash) {
        copyText(split.valueName, split.keyPath);
        return copyText(split.keyPath, defaultSettingsKey);
    }
    *lastBackslash = '\0';
    return copyText(split.valueName, lastBackslash + 1);
}

}  // namespace

const char* readSetting(const char* name, HKEY root)
{
    static char value[bufferSize];
    value[0] = '\0';

    SettingName split;
    HKEY opened = nullptr;
    if (!splitName(name, split) ||
        RegOpenKeyExA(root, split.keyPath, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return nullptr;
    RegKey key = adopt(opened);

    DWORD size = sizeof value;
    if (RegQueryValueExA(key.get(), split.valueName, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS) {
        value[0] = '\0';
        return nullptr;
    }
    // Terminate it ourselves; a value that fills the buffer without its own
    // terminator cannot be read whole and counts as too long.
    if (size == sizeof value && value[size - 1] != '\0') {
        value[0] = '\0';
        return nullptr;
    }
    value[size < sizeof value ? size : sizeof value - 1] = '\0';
    return value;
}

int writeSetting(const char* name, const char* text, HKEY root)
{
    SettingName split;
    HKEY created = nullptr;
    if (!text || !splitName(name, split) ||
        RegCreateKeyExA(root, split.keyPath, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &created, nullptr) != ERROR_SUCCESS)
        return 0;
    RegKey key = adopt(created);
    DWORD length = static_cast<DWORD>(strlen(text) + 1);
    return RegSetValueExA(key.get(), split.valueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text), length) == ERROR_SUCCESS;
}

int writeSettingNumber(const char* name, DWORD number, HKEY root)
{
    SettingName split;
    HKEY created = nullptr;
    if (!splitName(name, split) ||
        RegCreateKeyExA(root, split.keyPath, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &created, nullptr) != ERROR_SUCCESS)
        return 0;
    RegKey key = adopt(created);
    return RegSetValueExA(key.get(), split.valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == ERROR_SUCCESS;
}

int deleteSetting(const char* name, HKEY root)
{
    SettingName split;
    HKEY opened = nullptr;
    if (!splitName(name, split) ||
        RegOpenKeyExA(root, split.keyPath, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
        return 0;
    RegKey key = adopt(opened);
    return RegDeleteValueA(key.get(), split.valueName) == ERROR_SUCCESS;
}

namespace {

// Walks and deletes by the wide names the registry holds: an ANSI listing
// gives "?" for a subkey named outside the code page, which opens nothing,
// and the siblings after it would never be tried.
long deleteWideTree(HKEY parent, const wchar_t* keyPath)
{
    HKEY opened = nullptr;
    long outcome = RegOpenKeyExW(parent, keyPath, 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &opened);
    if (outcome != ERROR_SUCCESS)
        return outcome;
    RegKey key = adopt(opened);
    for (;;) {
        // Index 0 every time: each deleted subkey's place is taken by the next.
        wchar_t subkey[256];  // the longest key name the registry allows, and its terminator
        DWORD length = ARRAYSIZE(subkey);
        outcome = RegEnumKeyExW(key.get(), 0, subkey, &length, nullptr, nullptr, nullptr, nullptr);
        if (outcome == ERROR_NO_MORE_ITEMS)
            break;
        if (outcome == ERROR_SUCCESS)
            outcome = deleteWideTree(key.get(), subkey);
        if (outcome != ERROR_SUCCESS)
            return outcome;
    }
    key.reset();
    return RegDeleteKeyW(parent, keyPath);
}

}  // namespace

long deleteSettingsTree(const char* keyPath, HKEY root)
{
    if (!keyPath)
        keyPath = defaultSettingsKey;
    if (!*keyPath)
        return ERROR_BADKEY;
    wchar_t wide[bufferSize];
    if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, keyPath, -1, wide, ARRAYSIZE(wide)))
        return ERROR_BADKEY;
    return deleteWideTree(root, wide);
}

namespace {

const char* markerName(char (&buffer)[bufferSize], const char* prefix, const char* toolName)
{
    if (!copyText(buffer, prefix) || !appendText(buffer, toolName)) {
        buffer[0] = '\0';
        return nullptr;
    }
    return buffer;
}

}  // namespace

const char* installedMarkerName(const char* toolName)
{
    static char buffer[bufferSize];
    return markerName(buffer, "installed__", toolName);
}

const char* removedMarkerName(const char* toolName)
{
    static char buffer[bufferSize];
    return markerName(buffer, "removed__", toolName);
}

const char* archiveHashMarkerName(const char* toolName)
{
    static char buffer[bufferSize];
    return markerName(buffer, "sha256__", toolName);
}
