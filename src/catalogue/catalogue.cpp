// Reading the catalogue file line by line into the program entries and the
// global settings. The file is outside input: every value reaches the user only
// as the argument of a "%s", and no line, however long or odd, can overrun.
#include "catalogue/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/entry_check.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "util/report.h"
#include "util/text.h"

ProgramList programList = {nullptr};
CatalogueSettings catalogueSettings = {builtInSite, builtInHome, 1};

namespace {

// The last committed entry, so that thousands of entries are not appended by
// walking the whole list each time. Trusted only while the list is not empty.
ProgramEntry* lastEntry = nullptr;

// A file that is no catalogue at all (a web page, a binary, a cut download)
// would ask for an Ok per line, at every run and at every login, where no one
// may be there to press it: only the first messages of a reading are shown,
// then one that says the rest are not.
const int maxMessagesPerReading = 10;
const char* readingPath = nullptr;  // while loadCatalogue reads
int messagesShown = 0;

// The folder keys of the committed entries, in list order, so that each new
// entry is compared with the others without working out theirs again.
// Rebuilt from where it no longer matches the list (a list started anew).
std::vector<std::pair<const ProgramEntry*, std::wstring>> folderKeys;

// The folder holding the catalogue being read: the installation directory,
// below which the destinations lie. Empty when it cannot be told.
std::string catalogueFolder()
{
    std::string folder = readingPath ? readingPath : "";
    size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

// Whether the folder of `entry` is, holds or lies in the folder of a committed entry.
int sharesFolder(const ProgramEntry* entry)
{
    std::string folder = catalogueFolder();
    size_t index = 0;
    for (const ProgramEntry* listed = programList.head; listed; listed = listed->next, ++index) {
        if (index >= folderKeys.size() || folderKeys[index].first != listed) {
            folderKeys.resize(index);
            folderKeys.push_back({listed, destinationKey(listed->destination, folder.c_str())});
        }
    }
    folderKeys.resize(index);
    std::wstring key = destinationKey(entry->destination, folder.c_str());
    for (const auto& listed : folderKeys) {
        if (foldersOverlap(key, listed.second))
            return 1;
    }
    return 0;
}

void reportProblem(const char* format, const char* argument)
{
    if (readingPath && messagesShown >= maxMessagesPerReading) {
        if (messagesShown++ == maxMessagesPerReading)
            reportError("Further errors in the configuration file are not shown: %s", readingPath, 0, 0);
        return;
    }
    ++messagesShown;
    reportError(format, argument, 0, 0);
}

int isBlank(char c) { return c == ' ' || c == '\t'; }

// Only ASCII letters make a key; bytes above 127 never do.
int isKeyLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int flagValue(const char* value) { return value[0] == 'Y' || value[0] == 'y'; }

int startsWith(const char* text, const char* word) { return strncmp(text, word, strlen(word)) == 0; }

void replaceText(char*& field, const char* value)
{
    free(field);
    field = duplicateString(value);
}

// An entry for a "name" line, with the tool's state as the disk and the
// settings store show it now. Null when memory runs out; the line is then lost.
ProgramEntry* newEntry(const char* name)
{
    ProgramEntry* entry = static_cast<ProgramEntry*>(calloc(1, sizeof(ProgramEntry)));
    if (!entry)
        return nullptr;
    entry->name = duplicateString(name);
    if (!entry->name) {
        free(entry);
        return nullptr;
    }
    entry->selected = readSetting(installedMarkerName(entry->name)) != nullptr;
    entry->autostart = shortcutExists("AutoStart", entry->name) != 0;
    entry->quicklaunch = shortcutExists("QuickLaunch", entry->name) != 0;
    return entry;
}

void closeEntry(ProgramEntry*& open)
{
    if (open && !commitEntry(open))
        freeEntry(open);
    open = nullptr;
}

// Entry keys may stand anywhere in the line, value included; the first of them
// in this order that occurs decides what the line does.
void matchEntryKey(const char* line, const char* value, ProgramEntry*& open)
{
    if (strstr(line, "name")) {
        closeEntry(open);
        open = newEntry(value);
        return;
    }
    if (!open)
        return;
    if (strstr(line, "source"))
        replaceText(open->source, value);
    else if (strstr(line, "destination"))
        replaceText(open->destination, value);
    else if (strstr(line, "menu"))
        replaceText(open->menu, value);
    else if (strstr(line, "tip"))
        replaceText(open->tip, value);
    else if (strstr(line, "autostart"))
        open->autostart = flagValue(value);
    else if (strstr(line, "quicklaunch"))
        open->quicklaunch = flagValue(value);
    else if (strstr(line, "default")) {
        // A tool the user removed is not ticked again by the catalogue.
        if (!readSetting(removedMarkerName(open->name)))
            open->selectByDefault = flagValue(value);
    }
}

// Global keys only need to begin the line.
int matchGlobalKey(const char* line, const char* value)
{
    if (startsWith(line, "site")) {
        if (char* copy = duplicateString(value))
            catalogueSettings.site = copy;
    } else if (startsWith(line, "home")) {
        if (char* copy = duplicateString(value))
            catalogueSettings.home = copy;
    } else if (startsWith(line, "autoupdate")) {
        catalogueSettings.autoupdate = flagValue(value);
    } else {
        return 0;
    }
    return 1;
}

enum LineKind { lineEmpty, lineKeyed, lineMalformed };

// What a line is, and for a keyed line where its key and its value begin. The
// line's end is cut off; an escaped line feed becomes CR LF.
LineKind classifyLine(char* line, size_t size, char*& start, const char*& value)
{
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
    replaceAll(line, size, "\\n", "\r\n");

    start = line;
    while (isBlank(*start))
        ++start;
    if (!*start || *start == '#')
        return lineEmpty;

    const char* after = start;
    while (isKeyLetter(*after))
        ++after;
    while (isBlank(*after))
        ++after;
    if (*after != '=')
        return lineMalformed;
    value = after + 1;
    return lineKeyed;
}

void handleLine(char* line, size_t size, ProgramEntry*& open)
{
    char* start = nullptr;
    const char* value = nullptr;
    LineKind kind = classifyLine(line, size, start, value);
    if (kind == lineMalformed)
        reportProblem("Configuration file syntax error: %s", line);
    if (kind != lineKeyed)
        return;
    while (isBlank(*value))
        ++value;

    if (!matchGlobalKey(start, value))
        matchEntryKey(start, value, open);
}

}  // namespace

int commitEntry(ProgramEntry* entry)
{
    if (!entry->source) {
        reportProblem("No source defined for: %s", entry->name);
        return 0;
    }
    if (!isSafeToolName(entry->name)) {
        reportProblem("Program name leads outside its folder, left out: %s", entry->name);
        return 0;
    }
    if (!isSafeDestination(entry->destination)) {
        reportProblem("Program destination leads outside the installation folder, left out: %s",
                      entry->name);
        return 0;
    }
    if (!hasPlainLevels(entry->destination)) {
        reportProblem("Program destination has a folder name ending in a dot or a blank, left out: %s",
                      entry->name);
        return 0;
    }
    if (sharesFolder(entry)) {
        reportProblem("Program destination shares its folder with another program, left out: %s", entry->name);
        return 0;
    }
    ProgramEntry** link = programList.head && lastEntry ? &lastEntry->next : &programList.head;
    while (*link)
        link = &(*link)->next;
    entry->next = nullptr;
    *link = entry;
    lastEntry = entry;
    return 1;
}

void freeEntry(ProgramEntry* entry)
{
    if (!entry)
        return;
    free(entry->name);
    free(entry->source);
    free(entry->destination);
    free(entry->menu);
    free(entry->tip);
    free(entry);
}

int loadCatalogue(const char* path)
{
    FILE* file = path && path[0] ? fopen(path, "r") : nullptr;
    if (!file)
        return 0;

    // Text mode: CR LF reads as one line feed. A line longer than the buffer
    // arrives in pieces, each handled as a line of its own.
    char line[512];
    ProgramEntry* open = nullptr;
    readingPath = path;
    messagesShown = 0;
    while (fgets(line, sizeof line, file))
        handleLine(line, sizeof line, open);
    fclose(file);
    closeEntry(open);
    readingPath = nullptr;
    return 1;
}

int readsAsCatalogue(const char* path)
{
    FILE* file = path && path[0] ? fopen(path, "r") : nullptr;
    if (!file)
        return 0;
    char line[512];
    int keyed = 0;
    int malformed = 0;
    while (!malformed && fgets(line, sizeof line, file)) {
        char* start = nullptr;
        const char* value = nullptr;
        LineKind kind = classifyLine(line, sizeof line, start, value);
        keyed += kind == lineKeyed;
        malformed = kind == lineMalformed;
    }
    fclose(file);
    return keyed > 0 && !malformed;
}
