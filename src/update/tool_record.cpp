// A tool's record: "installed__" + name (the archive's Last-Modified text at
// the last complete installation), "sha256__" + name (that archive's checksum,
// when its entry promised one), "folder__" + name (the folder the program made
// or filled for it) and "removed__" + name (the user removed it). The folder
// is recorded before any file moves in and deleted only after the folder is
// gone, so a folder of the program's never exists unrecorded; earlier
// versions recorded no folder, and a tool they installed is known by its
// catalogue entry alone.
#include "update/tool_record.h"

#include <windows.h>

#include <cstring>

#include "shell/settings.h"

namespace {

const char folderPrefix[] = "folder__";
const char installedPrefix[] = "installed__";

// The stamp of a tool whose files are incomplete: no server's header equals
// it (a header's text ends at its line break), so the tool counts as changed
// and is fetched again, while it stays recorded as installed.
const char incompleteStamp[] = "incomplete\r\n";

std::string folderMarkerName(const char* name) { return std::string(folderPrefix) + name; }

// Deletes a value; 1 when it is gone afterwards, missing before included.
int deleteValue(const char* valueName)
{
    return valueName && (deleteSetting(valueName) || !readSetting(valueName));
}

int startsWithNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int toolIsInstalled(const char* name) { return recordedStamp(name) != nullptr; }

int toolWasRemoved(const char* name)
{
    const char* marker = removedMarkerName(name);
    return marker && readSetting(marker) != nullptr;
}

const char* recordedStamp(const char* name)
{
    const char* marker = installedMarkerName(name);
    return marker ? readSetting(marker) : nullptr;
}

const char* recordedChecksum(const char* name)
{
    const char* marker = archiveHashMarkerName(name);
    return marker ? readSetting(marker) : nullptr;
}

const char* recordedFolder(const char* name) { return readSetting(folderMarkerName(name).c_str()); }

int recordFolder(const char* name, const char* toolDir)
{
    return writeSetting(folderMarkerName(name).c_str(), toolDir);
}

int recordInstalling(const char* name, const char* toolDir)
{
    // Written only when it changes: a settings store that refuses writes
    // still lets a recorded tool's new files in (only their stamp fails).
    const char* folder = recordedFolder(name);
    if (!(folder && std::strcmp(folder, toolDir) == 0) && !recordFolder(name, toolDir))
        return 0;
    const char* marker = installedMarkerName(name);
    return marker && (readSetting(marker) || writeSetting(marker, incompleteStamp));
}

void forgetInstalling(const char* name)
{
    const char* stamp = recordedStamp(name);
    if (stamp && std::strcmp(stamp, incompleteStamp) == 0)
        deleteValue(installedMarkerName(name));
    deleteValue(folderMarkerName(name).c_str());
}

int recordInstalled(const char* name, const char* stamp, const char* checksum)
{
    const char* marker = installedMarkerName(name);
    if (!marker || !writeSetting(marker, stamp))
        return 0;
    // The checksum goes last: without it the tool is only fetched once more.
    const char* hashMarker = archiveHashMarkerName(name);
    return hashMarker && (checksum ? writeSetting(hashMarker, checksum) : deleteValue(hashMarker));
}

int recordIncomplete(const char* name)
{
    const char* marker = installedMarkerName(name);
    return marker && (!readSetting(marker) || writeSetting(marker, incompleteStamp));
}

int recordRemoved(const char* name, int byUser)
{
    int gone = deleteValue(archiveHashMarkerName(name));
    gone = deleteValue(installedMarkerName(name)) && gone;
    gone = deleteValue(folderMarkerName(name).c_str()) && gone;
    const char* removed = removedMarkerName(name);
    if (byUser)
        return gone && removed && writeSetting(removed, "1");
    return deleteValue(removed) && gone;
}

void clearRemoved(const char* name)
{
    if (const char* removed = removedMarkerName(name))
        deleteSetting(removed);
}

std::vector<std::string> recordedTools()
{
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, defaultSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        // A longer value name holds no tool name the store could address.
        char valueName[512];
        DWORD length = ARRAYSIZE(valueName);
        LONG result = RegEnumValueA(key, index, valueName, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        valueName[ARRAYSIZE(valueName) - 1] = '\0';
        const char* name = nullptr;
        if (startsWithNoCase(valueName, installedPrefix))
            name = valueName + std::strlen(installedPrefix);
        else if (startsWithNoCase(valueName, folderPrefix))
            name = valueName + std::strlen(folderPrefix);
        if (!name || !name[0])
            continue;
        int known = 0;
        for (const std::string& listed : names)
            known = known || _stricmp(listed.c_str(), name) == 0;
        if (!known)
            names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}
