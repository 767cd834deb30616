// The catalogue: the tools the program can install, read once per run from the
// catalogue file together with each tool's installed and shortcut state, and
// the three global settings the file may carry.
#pragma once

// One tool of the catalogue. Texts are heap copies that live until the process
// ends; a field whose key never appeared is null.
struct ProgramEntry {
    char* name;
    char* source;       // archive's object path on the download host
    char* destination;  // sub-directory of the installation directory
    char* menu;         // program file inside the destination for the Start menu
    char* tip;          // tooltip and shortcut description; may hold CR LF
    char* sha256;       // the archive's SHA-256 as 64 hex digits; null: not promised
    long long size;     // the archive's length in bytes; -1: not promised (-2: not a number)
    int autostart;      // a Startup shortcut is wanted (at load: it exists)
    int quicklaunch;    // a Quick Launch shortcut is wanted (at load: it exists)
    int selectByDefault;
    int selected;         // at load: installed; after the selection dialog: to work on
    int removeRequested;  // set by the selection dialog; 0 at load
    ProgramEntry* next;
};

// The tools in file order, linked from `head`; null while empty.
struct ProgramList {
    ProgramEntry* head;
};

// Global settings; built-in defaults until a catalogue overrides them.
struct CatalogueSettings {
    const char* site;  // download host of every tool's archive
    const char* home;  // home page host
    int autoupdate;    // the update pass ends with the self-update check while 1
    long serial;       // the publisher's count of signed catalogues; 0 when none is given
};

// A catalogue file is never larger: a bigger one is no catalogue of ours.
enum : long { maxCatalogueBytes = 1024 * 1024 };

// Makes `site` and `home` (kept, not copied) what a catalogue without "site"
// or "home" lines means: the hosts chosen with the build's home server, which
// the entry point hands over before any catalogue is read.
void useBuiltInHosts(const char* site, const char* home);

extern ProgramList programList;
extern CatalogueSettings catalogueSettings;

// Reads the catalogue at `path` into programList and catalogueSettings
// (readCatalogueText), then gives each new entry its state on this machine:
// installed (its "installed__" marker), its Startup and Quick Launch shortcuts
// where no line said otherwise, no default tick for a tool the user removed,
// and no folder that another entry's already is under another spelling (an
// 8.3 alias). Refused lines and entries are reported one message at a time,
// in file order (the first ten, then one message that the rest are not
// shown). 1 when read to its end; 0, with nothing changed and nothing shown,
// when it cannot be opened.
int loadCatalogue(const char* path);

// 1 when the catalogue last loaded names a tool called `name` (letter case
// ignored), its entry taken or refused: a tool whose entry the reading left
// out is still listed by its publisher, and is never taken as withdrawn.
int catalogueNames(const char* name);

// 1 when the file at `path` reads as a catalogue: more lines of the key=value
// shape than lines the reading refuses as syntax errors. A signed catalogue
// with a bad line is still its publisher's, read with that line left out;
// an error page, a binary or a body that never arrived is mostly no such
// lines. Shows nothing; 0 also when it cannot be opened.
int readsAsCatalogue(const char* path);

// The "serial" of the catalogue at `path`, as loadCatalogue would read it: 0
// when it has none, or none that is a number from 1 up, or cannot be read.
long readCatalogueSerial(const char* path);
