// Loading the catalogue file: its text is read by the catalogue's rules
// (catalogue_reader), then each entry meets this machine: its installed and
// shortcut state, and the folders that exist, whose 8.3 aliases only the file
// system can tell. What was refused is reported here, in file order.
#include "catalogue/catalogue.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/catalogue_reader.h"
#include "catalogue/entry_check.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/text.h"

ProgramList programList = {nullptr};
CatalogueSettings catalogueSettings = {"", "", 1, 0};

void useBuiltInHosts(const char* site, const char* home)
{
    catalogueSettings.site = site;
    catalogueSettings.home = home;
}

namespace {

// The names of the entries the last loading refused, for catalogueNames.
std::vector<std::string> refusedNames;

// A file that is no catalogue at all (a web page, a binary, a cut download)
// would ask for an Ok per line, at every run and at every login, where no one
// may be there to press it: only the first messages of a reading are shown,
// then one that says the rest are not.
const int maxMessagesPerReading = 10;

struct Messages {
    const char* path;
    int shown = 0;

    void report(const char* format, const char* argument)
    {
        if (shown >= maxMessagesPerReading) {
            if (shown++ == maxMessagesPerReading)
                reportError("Further errors in the configuration file are not shown: %s", path, 0, 0);
            return;
        }
        ++shown;
        reportError(format, argument, 0, 0);
    }
};

// The text of the catalogue at `path` as text mode reads it (CR LF as one
// line feed, nothing after an end-of-file mark). 0 when it cannot be opened or
// is larger than any catalogue, which `tooLarge` tells.
int readCatalogueFile(const char* path, std::string& text, int& tooLarge)
{
    tooLarge = 0;
    text.clear();
    FILE* file = path && path[0] ? fopen(path, "r") : nullptr;
    if (!file)
        return 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
        (data.nFileSizeHigh != 0 || data.nFileSizeLow > static_cast<DWORD>(maxCatalogueBytes))) {
        fclose(file);
        tooLarge = 1;
        return 0;
    }
    char block[16384];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0 && text.size() <= static_cast<size_t>(maxCatalogueBytes))
        text.append(block, got);
    fclose(file);
    return 1;
}

// The folder `destination` names below `installDirectory` (ending with a
// backslash; may be empty) as destinationTextKey gives it, with each level
// that exists there in the spelling the system lists it: an 8.3 alias gives
// the long name.
std::wstring destinationKey(const char* destination, const std::string& installDirectory)
{
    std::wstring text = destinationTextKey(destination);
    if (installDirectory.empty())
        return text;
    std::wstring place;
    int length = MultiByteToWideChar(CP_ACP, 0, installDirectory.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> base(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0 && MultiByteToWideChar(CP_ACP, 0, installDirectory.c_str(), -1, base.data(), length))
        place = withoutFinalSeparators(base.data());
    std::wstring key;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L'\\', at);
        std::wstring name = text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        at = end == std::wstring::npos ? text.size() : end + 1;
        // Levels are looked up while they exist; below a missing one nothing does.
        if (!place.empty() && name.find_first_of(L"*?") == std::wstring::npos) {
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW((place + L"\\" + name).c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                name = found.cFileName;
                FindClose(search);
                place += L"\\" + name;
            } else {
                place.clear();
            }
        }
        key += (key.empty() ? L"" : L"\\") + name;
    }
    return key;
}

// Lists the entries of a reading after the machine's look at them, reporting
// what is refused in the reading's order. Every entry is judged again: the
// folders that exist may make two destinations one, and then the list an
// entry is compared with differs from the reading's.
struct Listing {
    Messages& messages;
    std::string folder;  // the catalogue's folder: the installation directory
    std::vector<std::wstring> listedFolders;
    ProgramEntry** tail;

    void judge(EntryPointer& entry)
    {
        const char* refusal = entryRefusalBeforeFolder(*entry);
        std::wstring key;
        if (!refusal) {
            key = destinationKey(entry->destination, folder);
            for (const std::wstring& listed : listedFolders)
                if (foldersOverlap(key, listed)) {
                    refusal = sharedFolderRefusal;
                    break;
                }
        }
        if (!refusal)
            refusal = entryRefusalAfterFolder(*entry);
        if (refusal) {
            messages.report(refusal, entry->name);
            if (entry->name)
                refusedNames.push_back(entry->name);
            return;
        }
        takeState(*entry);
        listedFolders.push_back(key);
        entry->next = nullptr;
        *tail = entry.release();
        tail = &(*tail)->next;
    }

    // The tool's state on this machine, where the catalogue's lines leave it open.
    static void takeState(ProgramEntry& entry)
    {
        entry.selected = readSetting(installedMarkerName(entry.name)) != nullptr;
        if (entry.autostart == flagNotGiven)
            entry.autostart = shortcutExists(ShortcutKind::AutoStart, entry.name) != 0;
        if (entry.quicklaunch == flagNotGiven)
            entry.quicklaunch = shortcutExists(ShortcutKind::QuickLaunch, entry.name) != 0;
        // A tool the user removed is not ticked again by the catalogue.
        if (entry.selectByDefault && readSetting(removedMarkerName(entry.name)))
            entry.selectByDefault = 0;
        entry.removeRequested = 0;
    }
};

}  // namespace

int loadCatalogue(const char* path)
{
    std::string text;
    int tooLarge = 0;
    if (!readCatalogueFile(path, text, tooLarge)) {
        if (tooLarge)
            reportError("Configuration file is too large: %s", path, 0, 0);
        return 0;
    }
    CatalogueReading reading = readCatalogueText(text);

    if (!reading.site.empty())
        if (char* copy = duplicateString(reading.site.c_str()))
            catalogueSettings.site = copy;
    if (!reading.home.empty())
        if (char* copy = duplicateString(reading.home.c_str()))
            catalogueSettings.home = copy;
    if (reading.autoupdate != flagNotGiven)
        catalogueSettings.autoupdate = reading.autoupdate;
    if (reading.serial)
        catalogueSettings.serial = reading.serial;

    Messages messages{path};
    std::string folder = path;
    size_t cut = folder.find_last_of("\\/");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    Listing listing{messages, folder, {}, &programList.head};
    for (const ProgramEntry* listed = programList.head; listed; listed = listed->next) {
        listing.listedFolders.push_back(destinationKey(listed->destination, folder));
        listing.tail = &(*listing.tail)->next;
    }
    size_t next = 0;
    for (CatalogueRefusal& refusal : reading.refusals) {
        for (; next < refusal.entriesBefore; ++next)
            listing.judge(reading.entries[next]);
        if (refusal.entry)
            listing.judge(refusal.entry);
        else
            messages.report(refusal.message, refusal.argument.c_str());
    }
    for (; next < reading.entries.size(); ++next)
        listing.judge(reading.entries[next]);
    return 1;
}

int catalogueNames(const char* name)
{
    for (const ProgramEntry* entry = programList.head; entry; entry = entry->next)
        if (_stricmp(entry->name, name) == 0)
            return 1;
    for (const std::string& refused : refusedNames)
        if (_stricmp(refused.c_str(), name) == 0)
            return 1;
    return 0;
}

int readsAsCatalogue(const char* path)
{
    std::string text;
    int tooLarge = 0;
    if (!readCatalogueFile(path, text, tooLarge))
        return 0;
    CatalogueReading reading = readCatalogueText(text);
    return reading.keyedLines > reading.malformedLines;
}

long readCatalogueSerial(const char* path)
{
    std::string text;
    int tooLarge = 0;
    return readCatalogueFile(path, text, tooLarge) ? readCatalogueText(text).serial : 0;
}
