// The settings store: registry string values addressed by one setting name,
// a key path and a value name joined by a backslash ("InstallDir" alone means a
// value of the program's default key under HKEY_CURRENT_USER).
#pragma once

#include <windows.h>

// The key of bare setting names and the default of deleteSettingsTree.
extern const char* const defaultSettingsKey;

// The value's text in the store's own 512-byte buffer, valid until the next
// readSetting (whose start clears it); null when the key or value is missing,
// the name is 512 characters or longer, or the value does not fit.
const char* readSetting(const char* name, HKEY root = HKEY_CURRENT_USER);

// Stores `text` as REG_SZ (terminator included), creating missing keys. 1 or 0.
int writeSetting(const char* name, const char* text, HKEY root = HKEY_CURRENT_USER);

// Stores `number` as REG_DWORD, creating missing keys. 1 or 0.
int writeSettingNumber(const char* name, DWORD number, HKEY root = HKEY_CURRENT_USER);

// Deletes one value. 1 when it was deleted, 0 otherwise (a missing one included).
int deleteSetting(const char* name, HKEY root = HKEY_CURRENT_USER);

// Removes `keyPath` (not split; null means the default key) with every subkey,
// children first, subkeys by their wide names (so one named outside the code
// page goes too). Returns a Windows error code, 0 on success: ERROR_BADKEY for
// an empty path, ERROR_FILE_NOT_FOUND for a missing key, else the first failure.
long deleteSettingsTree(const char* keyPath = nullptr, HKEY root = HKEY_CURRENT_USER);

// "installed__" + tool name and "removed__" + tool name, each in its own
// 512-byte buffer that only the next call of the same builder overwrites; null
// when the tool name does not fit.
const char* installedMarkerName(const char* toolName);
const char* removedMarkerName(const char* toolName);
// "sha256__" + tool name: the SHA-256 of the archive the tool's files came
// from, recorded when its catalogue entry promised one. Same buffer rules.
const char* archiveHashMarkerName(const char* toolName);
