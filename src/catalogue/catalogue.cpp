// Reading the catalogue file line by line into the program entries and the
// global settings. The file is outside input: every value reaches the user only
// as the argument of a "%s", and no line, however long or odd, can overrun.
#include "catalogue/catalogue.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/entry_check.h"
#include "shell/settings.h"
#include "shell/shortcuts.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/sha256.h"
#include "util/text.h"
#include "web/address.h"

ProgramList programList = {nullptr};
CatalogueSettings catalogueSettings = {"", "", 1, 0};

void useBuiltInHosts(const char* site, const char* home)
{
    catalogueSettings.site = site;
    catalogueSettings.home = home;
}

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

// Control characters split a request line, a shortcut file or a registry
// text into more than was written; blanks end a request's path.
int hasControlCharacter(const char* text)
{
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c < 0x20 || *c == 0x7F)
            return 1;
    return 0;
}

int hasBlank(const char* text) { return strpbrk(text, " \t") != nullptr; }

// A host value the fetcher and the written addresses can take as it stands.
int isHostValue(const char* value)
{
    WebHost host;
    return !hasControlCharacter(value) && parseWebHost(value, host);
}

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
    entry->size = -1;
    entry->selected = readSetting(installedMarkerName(entry->name)) != nullptr;
    entry->autostart = shortcutExists(ShortcutKind::AutoStart, entry->name) != 0;
    entry->quicklaunch = shortcutExists(ShortcutKind::QuickLaunch, entry->name) != 0;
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
    } else if (strstr(line, "sha256")) {
        replaceText(open->sha256, value);
    } else if (strstr(line, "size")) {
        long long size = decimalNumber(value);
        open->size = size >= 0 ? size : -2;
    }
}

// Global keys only need to begin the line. A value the program could not use
// safely (a host with a line break in it, a serial that is no number) is
// refused with the line, and the setting keeps what it had.
int matchGlobalKey(const char* line, const char* value, const char* wholeLine)
{
    if (startsWith(line, "site") || startsWith(line, "home")) {
        const char** setting = line[0] == 's' ? &catalogueSettings.site : &catalogueSettings.home;
        if (!isHostValue(value))
            reportProblem("Configuration file syntax error: %s", wholeLine);
        else if (char* copy = duplicateString(value))
            *setting = copy;
    } else if (startsWith(line, "autoupdate")) {
        catalogueSettings.autoupdate = flagValue(value);
    } else if (startsWith(line, "serial")) {
        long long serial = decimalNumber(value);
        if (serial < 1 || serial > 0x7FFFFFFF)
            reportProblem("Configuration file syntax error: %s", wholeLine);
        else
            catalogueSettings.serial = static_cast<long>(serial);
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
    // Keys are letters, but for the one named after its algorithm.
    if (after - start == 3 && strncmp(start, "sha256", 6) == 0)
        after = start + 6;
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

    if (!matchGlobalKey(start, value, line))
        matchEntryKey(start, value, open);
}

// Lines are read into a buffer of this size; a longer line is one bad line.
enum { lineBufferSize = 512 };

enum LineRead { lineEnd, lineWhole, lineTooLong };

// The next line into `line`, its line feed kept. A line that does not fit is
// lineTooLong, with its beginning in `line` and the rest skipped: read as
// lines of their own, its pieces could be anything, a "site=" included.
LineRead readLine(FILE* file, char (&line)[lineBufferSize])
{
    // The last byte tells whether the buffer filled up: fgets ends what it
    // read with a NUL, and a line may hold NULs of its own.
    line[lineBufferSize - 1] = 'x';
    if (!fgets(line, sizeof line, file))
        return lineEnd;
    if (line[lineBufferSize - 1] != '\0' || line[lineBufferSize - 2] == '\n')
        return lineWhole;
    int next = fgetc(file);
    if (next == EOF || next == '\n')
        return lineWhole;  // exactly filled the buffer, or the file's last line
    while (next != EOF && next != '\n')
        next = fgetc(file);
    return lineTooLong;
}

// Opens the catalogue in text mode (CR LF reads as one line feed); null when
// it cannot be opened or is larger than any catalogue, which `tooLarge` tells.
FILE* openCatalogue(const char* path, int& tooLarge)
{
    tooLarge = 0;
    FILE* file = path && path[0] ? fopen(path, "r") : nullptr;
    if (!file)
        return nullptr;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
        (data.nFileSizeHigh != 0 || data.nFileSizeLow > static_cast<DWORD>(maxCatalogueBytes))) {
        fclose(file);
        tooLarge = 1;
        return nullptr;
    }
    return file;
}

// What a reading would find in a catalogue, without acting on it.
struct CatalogueScan {
    int keyed = 0;      // lines of the key=value shape
    int malformed = 0;  // lines the reading would call syntax errors
    long serial = 0;    // the last "serial" line's count, 0 when none is one
};

// Scans the catalogue at `path` as loadCatalogue reads it. 0 when it cannot
// be opened or is too large.
int scanCatalogue(const char* path, CatalogueScan& scan)
{
    int tooLarge = 0;
    FILE* file = openCatalogue(path, tooLarge);
    if (!file)
        return 0;
    char line[lineBufferSize];
    for (LineRead read; (read = readLine(file, line)) != lineEnd;) {
        char* start = nullptr;
        const char* value = nullptr;
        LineKind kind = read == lineTooLong ? lineMalformed : classifyLine(line, sizeof line, start, value);
        scan.keyed += kind == lineKeyed;
        scan.malformed += kind == lineMalformed;
        if (kind != lineKeyed || !startsWith(start, "serial"))
            continue;
        while (isBlank(*value))
            ++value;
        long long number = decimalNumber(value);
        scan.serial = number >= 1 && number <= 0x7FFFFFFF ? static_cast<long>(number) : 0;
    }
    fclose(file);
    return 1;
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
    if (hasControlCharacter(entry->source) || hasBlank(entry->source)) {
        reportProblem("Program source is no path on the download host, left out: %s", entry->name);
        return 0;
    }
    // The Start menu and the Startup folder start it: it must be the tool's own file.
    if (entry->menu && entry->menu[0] && (hasControlCharacter(entry->menu) || !staysInsideFolder(entry->menu))) {
        reportProblem("Program menu leads outside its folder, left out: %s", entry->name);
        return 0;
    }
    if ((entry->sha256 && !isSha256Text(entry->sha256)) || entry->size < -1) {
        reportProblem("Program checksum or size is not valid, left out: %s", entry->name);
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
    free(entry->sha256);
    free(entry);
}

int loadCatalogue(const char* path)
{
    int tooLarge = 0;
    FILE* file = openCatalogue(path, tooLarge);
    if (!file) {
        if (tooLarge)
            reportError("Configuration file is too large: %s", path, 0, 0);
        return 0;
    }

    char line[lineBufferSize];
    ProgramEntry* open = nullptr;
    readingPath = path;
    messagesShown = 0;
    for (LineRead read; (read = readLine(file, line)) != lineEnd;) {
        if (read == lineTooLong)
            reportProblem("Configuration file syntax error: %s", line);
        else
            handleLine(line, sizeof line, open);
    }
    fclose(file);
    closeEntry(open);
    readingPath = nullptr;
    return 1;
}

int readsAsCatalogue(const char* path)
{
    CatalogueScan scan;
    return scanCatalogue(path, scan) && scan.keyed > 0 && !scan.malformed;
}

long readCatalogueSerial(const char* path)
{
    CatalogueScan scan;
    return scanCatalogue(path, scan) ? scan.serial : 0;
}
