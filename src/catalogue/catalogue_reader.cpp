// The catalogue's text, line by line, into entries, settings and refusals. The
// text is outside input: no line, however long or odd, can overrun, and every
// value is judged here once, so that what the reading accepts is safe to use
// whatever the machine holds. The machine's part (markers, shortcuts, folders
// that exist) is loadCatalogue's, after the reading.
#include "catalogue/catalogue_reader.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "catalogue/entry_check.h"
#include "util/paths.h"
#include "util/sha256.h"
#include "util/text.h"
#include "web/address.h"

namespace {

const char syntaxError[] = "Configuration file syntax error: %s";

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

// A host value the fetcher and the written addresses can take as it stands:
// a scheme, a port and the root's slash at most around a host name of
// letters, digits, dots, hyphens and underscores. A bare value is all name,
// so without the name's own check "..\x" or "dl.example/path" would pass as
// a host.
int isHostValue(const char* value)
{
    WebHost host;
    if (hasControlCharacter(value) || !parseWebHost(value, host))
        return 0;
    for (const char* c = host.name; *c; ++c)
        if (!isKeyLetter(*c) && !(*c >= '0' && *c <= '9') && *c != '.' && *c != '-' && *c != '_')
            return 0;
    return 1;
}

void replaceText(char*& field, const char* value)
{
    free(field);
    field = duplicateString(value);
}

// The entry keys, each the whole word before "=" in any letter case. A key
// found inside a value would let a tip about renaming files start a tool, or
// a tip that mentions a source set the archive.
enum class EntryKey { none, name, source, destination, menu, tip, autostart, quicklaunch, defaultFlag, sha256, size };

EntryKey entryKey(const char* key, size_t length)
{
    static const struct {
        const char* word;
        EntryKey key;
    } words[] = {
        {"name", EntryKey::name},           {"source", EntryKey::source},   {"destination", EntryKey::destination},
        {"menu", EntryKey::menu},           {"tip", EntryKey::tip},         {"autostart", EntryKey::autostart},
        {"quicklaunch", EntryKey::quicklaunch}, {"default", EntryKey::defaultFlag}, {"sha256", EntryKey::sha256},
        {"size", EntryKey::size},
    };
    for (const auto& word : words)
        if (strlen(word.word) == length && _strnicmp(key, word.word, length) == 0)
            return word.key;
    return EntryKey::none;
}

// A folder key with its ASCII letters in capitals, so that keys compare with
// plain comparisons. Other letters keep their case: which of them a folder
// name folds is the file system's to say, and loading the catalogue asks it.
std::wstring inCapitals(std::wstring key)
{
    for (wchar_t& c : key)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return key;
}

enum LineKind { lineEmpty, lineKeyed, lineMalformed };

// What a line is, and for a keyed line where its key begins and ends and
// where its value begins. The line's end is cut off; an escaped line feed
// becomes CR LF.
LineKind classifyLine(char* line, size_t size, const char*& key, size_t& keyLength, const char*& value)
{
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
    replaceAll(line, size, "\\n", "\r\n");

    const char* start = line;
    while (isBlank(*start))
        ++start;
    if (!*start || *start == '#')
        return lineEmpty;

    const char* after = start;
    while (isKeyLetter(*after))
        ++after;
    // Keys are letters, but for the one named after its algorithm.
    if (after - start == 3 && _strnicmp(start, "sha256", 6) == 0)
        after = start + 6;
    key = start;
    keyLength = static_cast<size_t>(after - start);
    while (isBlank(*after))
        ++after;
    if (*after != '=')
        return lineMalformed;
    value = after + 1;
    while (isBlank(*value))
        ++value;
    return lineKeyed;
}

struct Reader {
    CatalogueReading& reading;
    EntryPointer open{nullptr, &freeEntry};
    int openLine = 0;
    // destinationTextKey of each accepted entry in capitals, in order: the
    // keys that lie inside a folder follow it, so a catalogue of thousands of
    // entries is not compared pair by pair.
    std::set<std::wstring> listedFolders;

    // Whether `folder` (in capitals) is, holds or lies in a listed folder.
    int overlapsListed(const std::wstring& folder) const
    {
        if (listedFolders.empty())
            return 0;
        // The installation directory itself holds every tool.
        if (folder.empty() || listedFolders.count(std::wstring()))
            return 1;
        if (listedFolders.count(folder))
            return 1;
        for (size_t end = folder.find(L'\\'); end != std::wstring::npos; end = folder.find(L'\\', end + 1))
            if (listedFolders.count(folder.substr(0, end)))
                return 1;
        // Keys inside `folder` begin with it and a backslash: they are the
        // first at or after that beginning, if any is.
        std::wstring below = folder + L"\\";
        auto inside = listedFolders.lower_bound(below);
        return inside != listedFolders.end() && inside->compare(0, below.size(), below) == 0;
    }

    void refuseLine(int line, const char* text)
    {
        reading.refusals.push_back({line, syntaxError, text, reading.entries.size(), EntryPointer(nullptr, &freeEntry)});
    }

    void closeEntry()
    {
        if (!open)
            return;
        const char* refusal = entryRefusalBeforeFolder(*open);
        std::wstring folder;
        if (!refusal) {
            folder = inCapitals(destinationTextKey(open->destination));
            if (overlapsListed(folder))
                refusal = sharedFolderRefusal;
        }
        if (!refusal)
            refusal = entryRefusalAfterFolder(*open);
        if (refusal) {
            std::string name = open->name;
            reading.refusals.push_back({openLine, refusal, name, reading.entries.size(), std::move(open)});
        } else {
            listedFolders.insert(folder);
            reading.entries.push_back(std::move(open));
            reading.entryLines.push_back(openLine);
        }
        open.reset();
    }

    // A "name" line: the open entry is closed, and a new one opened. When
    // memory runs out the line is lost.
    void openEntry(const char* name, int line)
    {
        closeEntry();
        ProgramEntry* entry = static_cast<ProgramEntry*>(calloc(1, sizeof(ProgramEntry)));
        if (!entry)
            return;
        entry->name = duplicateString(name);
        if (!entry->name) {
            free(entry);
            return;
        }
        entry->size = -1;
        entry->autostart = flagNotGiven;
        entry->quicklaunch = flagNotGiven;
        open.reset(entry);
        openLine = line;
    }

    void matchEntryKey(EntryKey key, const char* value, int line)
    {
        if (key == EntryKey::name) {
            openEntry(value, line);
            return;
        }
        if (!open)
            return;  // entry keys before the first "name" line
        ProgramEntry& entry = *open;
        switch (key) {
        case EntryKey::source:
            replaceText(entry.source, value);
            break;
        case EntryKey::destination:
            replaceText(entry.destination, value);
            break;
        case EntryKey::menu:
            replaceText(entry.menu, value);
            break;
        case EntryKey::tip:
            replaceText(entry.tip, value);
            break;
        case EntryKey::autostart:
            entry.autostart = flagValue(value);
            break;
        case EntryKey::quicklaunch:
            entry.quicklaunch = flagValue(value);
            break;
        case EntryKey::defaultFlag:
            entry.selectByDefault = flagValue(value);
            break;
        case EntryKey::sha256:
            replaceText(entry.sha256, value);
            break;
        case EntryKey::size: {
            long long size = decimalNumber(value);
            entry.size = size >= 0 ? size : -2;
            break;
        }
        case EntryKey::name:
        case EntryKey::none:
            break;
        }
    }

    // Global keys only need to begin the line, in this letter case. A value
    // the program could not use safely (a host with a line break in it, a
    // serial that is no number) is refused with the line, and the setting
    // keeps what it had.
    int matchGlobalKey(const char* start, const char* value, const char* wholeLine, int line)
    {
        if (startsWith(start, "site") || startsWith(start, "home")) {
            std::string& setting = start[0] == 's' ? reading.site : reading.home;
            if (!isHostValue(value))
                refuseLine(line, wholeLine);
            else
                setting = value;
        } else if (startsWith(start, "autoupdate")) {
            reading.autoupdate = flagValue(value);
        } else if (startsWith(start, "serial")) {
            long long serial = decimalNumber(value);
            if (serial < 1 || serial > 0x7FFFFFFF)
                refuseLine(line, wholeLine);
            else
                reading.serial = static_cast<long>(serial);
        } else {
            return 0;
        }
        return 1;
    }

    void handleLine(char (&text)[lineBufferSize], int line)
    {
        const char* key = nullptr;
        size_t keyLength = 0;
        const char* value = nullptr;
        LineKind kind = classifyLine(text, sizeof text, key, keyLength, value);
        if (kind == lineMalformed) {
            ++reading.malformedLines;
            refuseLine(line, text);
        }
        if (kind != lineKeyed)
            return;
        ++reading.keyedLines;
        if (!matchGlobalKey(key, value, text, line))
            matchEntryKey(entryKey(key, keyLength), value, line);
    }
};

}  // namespace

const char sharedFolderRefusal[] = "Program destination shares its folder with another program, left out: %s";

const char* entryRefusalBeforeFolder(const ProgramEntry& entry)
{
    if (!entry.source)
        return "No source defined for: %s";
    if (!isSafeToolName(entry.name))
        return "Program name leads outside its folder, left out: %s";
    if (!isSafeDestination(entry.destination))
        return "Program destination leads outside the installation folder, left out: %s";
    if (!hasPlainLevels(entry.destination))
        return "Program destination has a folder name ending in a dot or a blank, left out: %s";
    return nullptr;
}

const char* entryRefusalAfterFolder(const ProgramEntry& entry)
{
    if (hasControlCharacter(entry.source) || hasBlank(entry.source))
        return "Program source is no path on the download host, left out: %s";
    // The Start menu and the Startup folder start it: it must be the tool's own file.
    if (entry.menu && entry.menu[0] && (hasControlCharacter(entry.menu) || !staysInsideFolder(entry.menu)))
        return "Program menu leads outside its folder, left out: %s";
    if ((entry.sha256 && !isSha256Text(entry.sha256)) || entry.size < -1)
        return "Program checksum or size is not valid, left out: %s";
    return nullptr;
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

CatalogueReading readCatalogueText(const std::string& text)
{
    CatalogueReading reading;
    Reader reader{reading, EntryPointer(nullptr, &freeEntry), 0, {}};
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        size_t length = (end == std::string::npos ? text.size() : end) - at;
        // A line may hold NULs: its text ends at the first, as a C string does.
        char line[lineBufferSize];
        const size_t limit = maxCatalogueLine;
        size_t kept = length < limit ? length : limit;
        memcpy(line, text.data() + at, kept);
        line[kept] = '\0';
        at = end == std::string::npos ? text.size() : end + 1;
        ++number;
        // Read in pieces, an over-long line's rest would be lines of its own,
        // and could be anything, a "site=" included: it is one bad line.
        if (length > limit) {
            ++reading.malformedLines;
            reader.refuseLine(number, line);
            continue;
        }
        reader.handleLine(line, number);
    }
    reader.closeEntry();
    return reading;
}
