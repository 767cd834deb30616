// Saving, redirecting and restoring the shell-folder registry values.
#include "support/shell_folders.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// Points a few shell folders at a scratch directory by rewriting their registry values, and puts
// the old values back afterwards. The table `saved` holds both the places to rewrite and what was
// found there. redirectShellFolders fills it and sets `redirected`; restoreShellFolders writes it
// back and clears the flag. One entry lies under HKEY_LOCAL_MACHINE, so redirecting it needs write
// access there.
const char* const userKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char* const commonKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The first four fields say where a value lives and which scratch subfolder replaces it; the last
// three hold the original and mean something only while `redirected` is true.
struct SavedValue {
    HKEY root;
    const char* key;
    const char* name;
    const char* scratchName;
    bool existed;
    DWORD type;
    std::vector<BYTE> data;
};

SavedValue saved[] = {
    {HKEY_CURRENT_USER, userKey, "Programs", "Programs", false, 0, {}},
    {HKEY_CURRENT_USER, userKey, "Startup", "Startup", false, 0, {}},
    {HKEY_CURRENT_USER, userKey, "AppData", "AppData", false, 0, {}},
    {HKEY_LOCAL_MACHINE, commonKey, "Common Programs", "CommonPrograms", false, 0, {}},
};
bool redirected = false;

void writeValue(const SavedValue& value, DWORD type, const BYTE* data, DWORD size, bool remove)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(value.root, value.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (remove)
        RegDeleteValueA(key, value.name);
    else
        RegSetValueExA(key, value.name, 0, type, data, size);
    RegCloseKey(key);
}

// A null `text` deletes the value. REG_EXPAND_SZ lets readers expand the %PELLIDO_SCRATCH% inside
// it.
void writeText(const SavedValue& value, const char* text)
{
    writeValue(value, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text),
               text ? static_cast<DWORD>(strlen(text) + 1) : 0, text == nullptr);
}

}  // namespace

void redirectShellFolders(const std::string& scratchDir)
{
    std::string base = scratchDir;
    // The backslash is dropped because the values add their own after the variable: "C:\t\"
    // becomes "C:\t", and Startup then expands to "C:\t\Startup".
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    // The variable lives in this process's environment and is inherited by programs started from
    // now on.
    SetEnvironmentVariableA("PELLIDO_SCRATCH", base.c_str());
    for (SavedValue& value : saved) {
        // Originals are saved on the first redirect only. A second call without a restore between
        // would otherwise record the scratch values as the originals.
        if (!redirected) {
            value.existed = false;
            value.data.assign(4096, 0);
            DWORD size = static_cast<DWORD>(value.data.size());
            HKEY key = nullptr;
            if (RegOpenKeyExA(value.root, value.key, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
                value.existed = RegQueryValueExA(key, value.name, nullptr, &value.type,
                                                 value.data.data(), &size) == ERROR_SUCCESS;
                RegCloseKey(key);
            }
            // Trimmed to the bytes actually read, because restoring writes the whole vector back.
            value.data.resize(value.existed ? size : 0);
        }
        std::string text = std::string("%PELLIDO_SCRATCH%\\") + value.scratchName;
        writeText(value, text.c_str());
    }
    redirected = true;
}

void setShellFolder(const char* valueName, const char* text)
{
    // A name that is not in the table changes nothing.
    for (const SavedValue& value : saved)
        if (strcmp(value.name, valueName) == 0)
            writeText(value, text);
}

void restoreShellFolders()
{
    if (!redirected)
        return;
    // A value that did not exist before is deleted, not written empty; the others get back their
    // own type and bytes.
    for (const SavedValue& value : saved)
        writeValue(value, value.type, value.data.data(), static_cast<DWORD>(value.data.size()),
                   !value.existed);
    redirected = false;
}
