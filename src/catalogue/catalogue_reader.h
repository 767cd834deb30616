// Reading a catalogue's text into entries, settings and refusals, from the text
// alone: nothing here asks the registry, the shortcut folders or the file
// system, and nothing is shown. loadCatalogue adds the machine's part after.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

// Frees an entry with its texts (free() for each, as they were made).
void freeEntry(ProgramEntry* entry);

using EntryPointer = std::unique_ptr<ProgramEntry, decltype(&freeEntry)>;

// In an entry as read, a flag that no line of the catalogue gave: the
// machine's state decides it (the tool's shortcut exists or not).
enum : int { flagNotGiven = -1 };

// Lines are read into a buffer of this size: a line of more than
// maxCatalogueLine characters is one bad line.
enum : int { lineBufferSize = 512, maxCatalogueLine = lineBufferSize - 1 };

// A line or an entry the reading refused, with the message the program shows
// for it.
struct CatalogueRefusal {
    int line;              // the refused line, or the refused entry's "name" line; from 1
    const char* message;   // one of the reader's own formats, with one "%s"
    std::string argument;  // the line as read, or the entry's name
    size_t entriesBefore;  // the accepted entries read before it: where it stands among them
    EntryPointer entry;    // the refused entry; null for a refused line
};

// What a catalogue's text says.
struct CatalogueReading {
    // Accepted entries in file order. `selected` and `removeRequested` are 0,
    // `autostart` and `quicklaunch` flagNotGiven unless a line gave them, and
    // `selectByDefault` is what the "default" lines say.
    std::vector<EntryPointer> entries;
    std::vector<int> entryLines;  // the "name" line of each accepted entry
    // Refused lines and entries, in the order the reading met them.
    std::vector<CatalogueRefusal> refusals;
    std::string site;  // empty: the text names no (usable) download host
    std::string home;  // empty: the text names no (usable) home page host
    int autoupdate = flagNotGiven;  // else 1 or 0, as the last "autoupdate" line says
    long serial = 0;  // 0: no serial line that is a count from 1 up
    int keyedLines = 0;      // lines of the key=value shape
    int malformedLines = 0;  // lines refused as syntax errors (an over-long one included)
};

// Reads `text` (the file's bytes as text mode gives them: a line ends at a line
// feed) by the catalogue's rules. Never fails; every refusal is in the result.
CatalogueReading readCatalogueText(const std::string& text);

// An entry is judged in three steps, and the first that refuses it names the
// message: its name, source and destination alone (entryRefusalBeforeFolder);
// then whether its folder is, holds or lies in a listed entry's folder
// (sharedFolderRefusal; the reading compares destinationTextKey, ASCII
// letters in any case, and the machine step, after it, the names of the
// folders that exist with foldersOverlap); then its other values
// (entryRefusalAfterFolder). Each gives null when the entry passes it.
const char* entryRefusalBeforeFolder(const ProgramEntry& entry);
extern const char sharedFolderRefusal[];
const char* entryRefusalAfterFolder(const ProgramEntry& entry);
