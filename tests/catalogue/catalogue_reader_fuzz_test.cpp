// The catalogue reader fuzzed in this process: blocks of seeded mutations of a
// good catalogue (support/catalogue_mutator), each reading held to what must be
// true of everything it accepts, whatever the text. A failing seed is printed
// with its mutations and runs again alone with PELLIDO_FUZZ_SEED=<seed> in the
// environment (the first block runs that seed only and the others skip).
// What only the whole program shows is the whole-program fuzz's, in
// tests/reliability.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue/catalogue_reader.h"
#include "support/catalogue_mutator.h"

namespace {

// 100,000 catalogues in blocks that CTest runs side by side, each short
// enough under Wine on a loaded machine. The seeds are fixed: the same
// catalogues every run.
const unsigned seedsPerBlock = 2500;
// Block b runs the seeds from b * 2500 up to, but not including, (b + 1) * 2500. The last block,
// 39, therefore ends with seed 99999.
const unsigned blocks = 40;

// The base text of each mutation. Its destinations cover a plain name, both separators and one
// leading separator, and two of them share the parent Suite without sharing a folder. The tip
// holds the two characters backslash and n, which the reader turns into CR LF. The base test below
// counts four entries and compares serial and site, so a change here has to be matched there.
const char goodCatalogue[] =
    "# Good catalogue: every entry and setting is taken.\n"
    "serial=7\n"
    "site=dl.example\n"
    "home=https://www.example:8443/\n"
    "autoupdate=n\n"
    "name=Abacus\n"
    "source=tools/abacus.zip\n"
    "destination=Abacus\n"
    "menu=abacus.exe\n"
    "tip=Counts\\nwith beads\n"
    "autostart=y\n"
    "sha256=0123456789abcdef0123456789abcdef0123456789ABCDEF0123456789abcdef\n"
    "size=1234\n"
    "name=Quill\n"
    "source=tools/quill.zip\n"
    "destination=Suite\\Quill\n"
    "menu=bin\\quill.exe\n"
    "quicklaunch=y\n"
    "default=y\n"
    "name=Ink\n"
    "source=tools/ink.zip\n"
    "destination=Suite/Ink\n"
    "name=Ticker\n"
    "source=tools/ticker.zip\n"
    "destination=\\Ticker\n"
    "tip=Shows the time\n";

int isSeparatorByte(char c) { return c == '\\' || c == '/'; }

// Splits at either separator and keeps empty levels: "\Ticker" gives "" and "Ticker", "a\b\" gives
// "a", "b" and "". Callers have to pass over the empty ones themselves.
std::vector<std::string> levelsOf(const std::string& path)
{
    std::vector<std::string> levels;
    std::string level;
    for (char c : path) {
        if (isSeparatorByte(c)) {
            levels.push_back(level);
            level.clear();
        } else {
            level += c;
        }
    }
    // The last level has no separator behind it. It is added even when empty, so an empty path
    // still gives one level.
    levels.push_back(level);
    return levels;
}

// Changes the letters a to z and leaves other bytes as they are, whatever the locale. That is
// enough here, since the device names, schemes and staging folder it is compared with are plain
// ASCII.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

int hasControl(const std::string& text)
{
    // The loop variable is unsigned because a high byte in a signed char is negative and would
    // pass for a control character.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return 1;
    return 0;
}

// A level that the system opens as a device: CON, PRN, AUX, NUL, COM1-9 or
// LPT1-9, before any extension and trailing blanks.
int namesDevice(const std::string& level)
{
    // Without a dot, find gives npos and the whole level is the stem. "lpt1 ." is cut to "LPT1 "
    // and then trimmed to "LPT1".
    std::string stem = upper(level.substr(0, level.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return 1;
    // The size test comes first, so stem[3] exists when it is read; it also keeps "COM10" from
    // matching, and "COM0" fails the digit range. The three high bytes are the superscript digits
    // of the Western code page, which Windows also takes as port numbers.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           ((stem[3] >= '1' && stem[3] <= '9') || stem[3] == '\xB9' || stem[3] == '\xB2' || stem[3] == '\xB3');
}

// Problems of a path that must stay inside its folder; `oneLeading` allows one
// leading separator (a destination is joined below the installation folder).
std::string insideProblem(const std::string& path, bool oneLeading)
{
    // Takes off one separator at most. "\Ticker" becomes "Ticker" and passes, while
    // "\\server\share" keeps a separator in front and is reported by the next test as starting at
    // a root.
    std::string below = oneLeading && !path.empty() && isSeparatorByte(path[0]) ? path.substr(1) : path;
    if (!below.empty() && isSeparatorByte(below[0]))
        return "starts at a root";
    // One test for a colon at any place covers "C:\Windows", "C:Tool" and "name:stream".
    if (below.find(':') != std::string::npos)
        return "names a drive or stream";
    for (const std::string& level : levelsOf(below)) {
        std::string trimmed = level;
        while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' '))
            trimmed.pop_back();
        // Finds levels of dots and blanks alone that have at least one dot and two characters,
        // such as "..", "..." and ". .". A single "." passes here, and so does an empty level;
        // destinationProblem reports the single dot by its last character.
        if (trimmed.empty() && level.find('.') != std::string::npos && level.size() >= 2)
            return "steps up";
        if (namesDevice(level))
            return "names a device";
    }
    return "";
}

// Gives the first problem found, or an empty text for a good destination. insideProblem runs
// first, so the checks below it work on a path already known to stay inside its folder.
std::string destinationProblem(const char* destination)
{
    if (!destination)
        return "no destination";
    std::string problem = insideProblem(destination, true);
    if (!problem.empty())
        return problem;
    // The levels that name a folder, without the empty ones that leading, doubled or trailing
    // separators leave. A destination of "\" has none and so would be the installation folder
    // itself.
    std::vector<std::string> real;
    for (const std::string& level : levelsOf(destination)) {
        if (!level.empty() && (level.back() == '.' || level.back() == ' '))
            return "a level ends in a dot or a blank";
        if (!level.empty())
            real.push_back(level);
    }
    if (real.empty())
        return "no folder of its own";
    // Compares the first real level alone: "\pellido.stg\Tool" is reported, "Tools\PELLIDO.STG"
    // lies below another folder and is not. Spellings with a trailing dot or blank have already
    // been turned away in the loop above, so an exact comparison in upper case is enough.
    if (upper(real[0]) == "PELLIDO.STG")
        return "the staging folder";
    return "";
}

// A host, an optional port and nothing more, with or without a scheme.
int isHostOnly(const std::string& value)
{
    std::string rest = value;
    bool scheme = false;
    for (const char* prefix : {"HTTP://", "HTTPS://"})
        if (upper(rest).compare(0, strlen(prefix), prefix) == 0) {
            rest = rest.substr(strlen(prefix));
            scheme = true;
        }
    size_t at = 0;
    while (at < rest.size() && (isalnum(static_cast<unsigned char>(rest[at])) || rest[at] == '.' || rest[at] == '-' ||
                                rest[at] == '_'))
        ++at;
    if (at == 0)
        return 0;
    if (at < rest.size() && rest[at] == ':') {
        // Where the port's digits begin. If `at` has not moved from here, the value is a host with
        // a bare colon, which is refused.
        size_t digits = ++at;
        while (at < rest.size() && isdigit(static_cast<unsigned char>(rest[at])))
            ++at;
        if (at == digits)
            return 0;
    }
    if (scheme && at + 1 == rest.size() && rest[at] == '/')
        ++at;
    return at == rest.size();
}

// A line's text as the reader sees it before its escapes: up to its first NUL
// and its first 511 characters.
std::string_view lineText(std::string_view line)
{
    // Without a NUL, find gives npos, the largest size_t, so min picks the line limit; substr then
    // stops at the end of a shorter line.
    return line.substr(0, std::min(line.find('\0'), static_cast<size_t>(maxCatalogueLine)));
}

// A value with its CR LFs written back as the escape they came from.
std::string escaped(std::string_view value)
{
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // Only the pair is written back, and a lone CR stays as it is. Lines are split at LF, so a
        // CR LF inside a value cannot have stood in its line as such and must come from the
        // escape.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            text += "\\n";
            ++i;
        } else {
            text += value[i];
        }
    }
    return text;
}

// "~" keeps a null text apart from an empty one in messages.
std::string field(const char* text) { return text ? text : "~"; }

std::string describe(const CatalogueReading& reading)
{
    std::string text = reading.site + "|" + reading.home + "|" + std::to_string(reading.autoupdate) + "|" +
                       std::to_string(reading.serial) + "|" + std::to_string(reading.keyedLines) + "|" +
                       std::to_string(reading.malformedLines) + "\n";
    for (size_t i = 0; i < reading.entries.size(); ++i) {
        // Pairs entries with their lines by index, so `reading` needs as many entryLines as
        // entries.
        const ProgramEntry& e = *reading.entries[i];
        text += std::to_string(reading.entryLines[i]) + ":" + field(e.name) + "|" + field(e.source) + "|" +
                field(e.destination) + "|" + field(e.menu) + "|" + field(e.tip) + "|" + field(e.sha256) + "|" +
                std::to_string(e.size) + "|" + std::to_string(e.autostart) + std::to_string(e.quicklaunch) +
                std::to_string(e.selectByDefault) + "\n";
    }
    for (const CatalogueRefusal& refusal : reading.refusals)
        text += std::to_string(refusal.line) + "@" + std::to_string(refusal.entriesBefore) + ":" + refusal.message +
                "|" + refusal.argument + (refusal.entry ? "|entry" : "") + "\n";
    return text;
}

// Equal pointers cover two nulls; a null and a text differ, and strcmp runs only when both texts
// are there.
int sameText(const char* a, const char* b) { return a == b || (a && b && strcmp(a, b) == 0); }

// Whether two readings found the same, field by field.
int sameReading(const CatalogueReading& a, const CatalogueReading& b)
{
    // Counts are compared before contents, so the loops below can index both readings with the
    // sizes of the first.
    if (a.site != b.site || a.home != b.home || a.autoupdate != b.autoupdate || a.serial != b.serial ||
        a.keyedLines != b.keyedLines || a.malformedLines != b.malformedLines || a.entryLines != b.entryLines ||
        a.entries.size() != b.entries.size() || a.refusals.size() != b.refusals.size())
        return 0;
    // Compares by text, as the two readings hold entries of their own. A refusal may carry no
    // entry, and then both sides must have none. The fields selected, removeRequested and next are
    // not compared; faultsOf requires them to be unset.
    auto sameEntry = [](const ProgramEntry* x, const ProgramEntry* y) {
        if (!x || !y)
            return x == y;
        return sameText(x->name, y->name) && sameText(x->source, y->source) &&
               sameText(x->destination, y->destination) && sameText(x->menu, y->menu) && sameText(x->tip, y->tip) &&
               sameText(x->sha256, y->sha256) && x->size == y->size && x->autostart == y->autostart &&
               x->quicklaunch == y->quicklaunch && x->selectByDefault == y->selectByDefault;
    };
    for (size_t i = 0; i < a.entries.size(); ++i)
        if (!sameEntry(a.entries[i].get(), b.entries[i].get()))
            return 0;
    for (size_t i = 0; i < a.refusals.size(); ++i) {
        const CatalogueRefusal& x = a.refusals[i];
        const CatalogueRefusal& y = b.refusals[i];
        if (x.line != y.line || !sameText(x.message, y.message) || x.argument != y.argument ||
            x.entriesBefore != y.entriesBefore || !sameEntry(x.entry.get(), y.entry.get()))
            return 0;
    }
    return 1;
}

// Orders folders by code unit without regard to letter case, which the TRUE asks for, and without
// the rules of a language. "Suite" and "SUITE" are thus the same key, and a set takes the second
// as a duplicate.
struct FolderOrder {
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    }
};

// The folder a destination names, as the system reaches it: levels between
// separators, empty ones dropped, trailing dots and blanks trimmed.
std::wstring folderOf(const char* destination)
{
    wchar_t wide[2 * lineBufferSize];
    // The length of -1 makes the conversion include the closing NUL, which the loop below needs to
    // finish the last level. A failed conversion gives 0 and so an empty folder.
    int length = MultiByteToWideChar(CP_ACP, 0, destination, -1, wide, ARRAYSIZE(wide));
    std::wstring folder, level;
    for (int i = 0; i < length; ++i) {
        wchar_t c = wide[i];
        if (c == L'\\' || c == L'/' || c == L'\0') {
            while (!level.empty() && (level.back() == L'.' || level.back() == L' '))
                level.pop_back();
            // Levels are joined by a single backslash whatever stood in the text: "\Ticker" gives
            // "Ticker" and "Suite/Ink" gives "Suite\Ink". The search for parent folders in
            // faultsOf relies on this form.
            if (!level.empty())
                folder += (folder.empty() ? L"" : L"\\") + level;
            level.clear();
        } else {
            level += c;
        }
    }
    return folder;
}

// Everything that is wrong with `reading` of `text`; empty when nothing is.
std::vector<std::string> faultsOf(const std::string& text, const CatalogueReading& reading)
{
    std::vector<std::string> faults;
    auto fault = [&](const std::string& what) { faults.push_back(what); };

    // The lines as the file has them, and the values of those that were not refused.
    std::vector<std::string_view> lines;
    // A line feed at the end of the text starts no further line: "a\nb\n" gives two lines. The
    // index plus one is the line number that refusals and entryLines use.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        lines.push_back(std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    // A refusal that carries an entry is about the entry as a whole, and its line was still read.
    // Only refusals without one take their line out of the values below.
    std::set<int> refusedLines;
    for (const CatalogueRefusal& refusal : reading.refusals)
        if (!refusal.entry)
            refusedLines.insert(refusal.line);
    // Holds views into `text`, not copies, so `text` must outlive the set.
    std::unordered_set<std::string_view> values;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Measures the line as it stands in the file, because lineText below would already have
        // cut it to the limit.
        if (lines[i].size() > static_cast<size_t>(maxCatalogueLine) && !refusedLines.count(static_cast<int>(i + 1)))
            fault("line " + std::to_string(i + 1) + " is longer than a line may be, and not refused");
        if (refusedLines.count(static_cast<int>(i + 1)))
            continue;
        std::string_view line = lineText(lines[i]);
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Blanks after the equals sign are dropped and trailing ones kept, so "tip=  a " has the
        // value "a ". A value of nothing but blanks goes in as an empty text.
        size_t value = line.find_first_not_of(" \t", equals + 1);
        values.insert(value == std::string::npos ? std::string_view() : line.substr(value));
    }
    // Holds a text of an entry to its origin: it must be the value of some line that was not
    // refused. Null passes, as most keys may be absent; a missing source or destination is
    // reported further down.
    auto taken = [&](const char* value, const char* what, const std::string& whose) {
        if (!value)
            return;
        if (strlen(value) > static_cast<size_t>(maxCatalogueLine))
            fault(whose + ": " + what + " is longer than a line");
        // The set has the spelling of the file, so a value with a CR is escaped before the lookup.
        // The temporary string lives until the call to count is over.
        if (!values.count(strchr(value, '\r') ? std::string_view(escaped(value)) : std::string_view(value)))
            fault(whose + ": " + what + " \"" + value + "\" is the value of no line that was read");
    };

    if (reading.entryLines.size() != reading.entries.size())
        fault("entries and their lines differ in number");
    // entriesBefore may not fall from one refusal to the next, nor exceed the number of entries.
    // That keeps the refusals in the order of the text, placed among the entries.
    size_t before = 0;
    for (const CatalogueRefusal& refusal : reading.refusals) {
        if (refusal.entriesBefore < before || refusal.entriesBefore > reading.entries.size())
            fault("refusal of line " + std::to_string(refusal.line) + " stands out of order");
        before = refusal.entriesBefore;
        if (!refusal.message || !strstr(refusal.message, "%s"))
            fault("refusal of line " + std::to_string(refusal.line) + " has no message");
    }

    // Folders already taken, in the form folderOf gives. The duplicate test and the search for
    // parents both use it, so "Suite" is found as the parent of "suite\Quill" too.
    std::set<std::wstring, FolderOrder> folders;
    for (size_t i = 0; i < reading.entries.size(); ++i) {
        const ProgramEntry& entry = *reading.entries[i];
        std::string whose = "entry " + field(entry.name);
        int line = i < reading.entryLines.size() ? reading.entryLines[i] : 0;
        std::string_view nameLine = line >= 1 && line <= static_cast<int>(lines.size()) ? lineText(lines[line - 1]) : "";
        std::string written = escaped(entry.name);
        // The name must be the tail of its line, as "Abacus" is of "name=Abacus". The lengths are
        // compared first, since the subtraction would wrap if the name were longer.
        if (refusedLines.count(line) || nameLine.size() < written.size() ||
            nameLine.compare(nameLine.size() - written.size(), written.size(), written) != 0)
            fault(whose + ": its name line " + std::to_string(line) + " does not end in its name");
        taken(entry.name, "name", whose);
        taken(entry.source, "source", whose);
        taken(entry.destination, "destination", whose);
        taken(entry.menu, "menu", whose);
        taken(entry.tip, "tip", whose);
        taken(entry.sha256, "sha256", whose);

        std::string name = entry.name;
        // A name is a single level, so both separators are on the list. The cast keeps high bytes,
        // negative in a signed char, from counting as control characters.
        if (name.find_first_of("\\/?*\"<>|:") != std::string::npos ||
            std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
            namesDevice(name) ||
            !insideProblem(name, false).empty())
            fault(whose + ": a name that is no file name of its own");
        std::string problem = destinationProblem(entry.destination);
        if (!problem.empty())
            fault(whose + ": destination \"" + field(entry.destination) + "\": " + problem);
        if (!entry.source)
            fault(whose + ": no source");
        else if (std::string(entry.source).find_first_of(" \t") != std::string::npos || hasControl(entry.source))
            fault(whose + ": source \"" + entry.source + "\" holds a blank or a control character");
        // An empty menu is allowed. Unlike a destination, a menu may not begin with a separator,
        // hence the false.
        if (entry.menu && entry.menu[0] && (hasControl(entry.menu) || !insideProblem(entry.menu, false).empty()))
            fault(whose + ": menu \"" + entry.menu + "\" leads outside its folder");
        if (entry.sha256) {
            std::string digits = entry.sha256;
            if (digits.size() != 64 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                fault(whose + ": sha256 \"" + digits + "\" is not 64 hex digits");
        }
        if (entry.size < -1)
            fault(whose + ": a size that is no number");
        // autostart and quicklaunch may also be -1, selectByDefault may not. The last three must
        // still be unset when the reader hands the entry over.
        if (entry.autostart < -1 || entry.autostart > 1 || entry.quicklaunch < -1 || entry.quicklaunch > 1 ||
            entry.selectByDefault < 0 || entry.selectByDefault > 1 || entry.selected || entry.removeRequested ||
            entry.next)
            fault(whose + ": flags or links that no reading sets");
        // A destination already reported is left out, so one bad path does not cause a second
        // fault about shared folders.
        if (entry.destination && problem.empty()) {
            if (!folders.insert(folderOf(entry.destination)).second)
                fault(whose + ": destination \"" + entry.destination + "\" is another entry's folder");
        }
    }
    // Every level above each folder: none may be another entry's.
    for (const std::wstring& folder : folders)
        for (size_t end = folder.find(L'\\'); end != std::wstring::npos; end = folder.find(L'\\', end + 1))
            if (folders.count(folder.substr(0, end)))
                fault("two destinations where one holds the other");

    // An empty host is passed over. The value is escaped for the lookup, as in `taken`.
    for (const std::string* host : {&reading.site, &reading.home})
        if (!host->empty()) {
            if (!isHostOnly(*host))
                fault("host \"" + *host + "\" is more than a host");
            if (!values.count(escaped(*host)))
                fault("host \"" + *host + "\" is the value of no line that was read");
        }
    if (reading.serial < 0)
        fault("a negative serial");
    if (reading.autoupdate < -1 || reading.autoupdate > 1)
        fault("autoupdate is no flag");
    return faults;
}

// Gives an empty text for no faults, which the base test compares with.
std::string listed(const std::vector<std::string>& faults)
{
    std::string text;
    for (const std::string& fault : faults)
        text += "\n  " + fault;
    return text;
}

// The parameter is the number of the block, from which the test works out its seeds.
class CatalogueReaderFuzz : public ::testing::TestWithParam<unsigned> {};

}  // namespace

// Shows that the starting point is good and that faultsOf raises no false alarm on it. Without
// this, faults in the blocks could come from the base text and not from a mutation.
TEST(CatalogueReaderFuzzBase, TheGoodCatalogueIsTakenWhole)
{
    CatalogueReading reading = readCatalogueText(goodCatalogue);
    EXPECT_EQ(reading.entries.size(), 4u);
    EXPECT_TRUE(reading.refusals.empty()) << describe(reading);
    EXPECT_EQ(reading.site, "dl.example");
    EXPECT_EQ(reading.serial, 7);
    EXPECT_EQ(listed(faultsOf(goodCatalogue, reading)), "");
}

TEST_P(CatalogueReaderFuzz, WhatIsAcceptedIsSafeToUse)
{
    unsigned first = GetParam() * seedsPerBlock, end = first + seedsPerBlock;
    // With the variable set, block 0 runs the one seed and the others skip, so it is run once.
    // atoi turns a text that is no number into seed 0.
    if (const char* alone = getenv("PELLIDO_FUZZ_SEED")) {
        if (GetParam() != 0)
            GTEST_SKIP() << "one seed only";
        first = static_cast<unsigned>(atoi(alone));
        end = first + 1;
    }
    auto started = std::chrono::steady_clock::now();
    size_t failed = 0, entries = 0, refusals = 0;
    for (unsigned seed = first; seed < end; ++seed) {
        std::string mutations;
        std::string text = mutateCatalogue(goodCatalogue, seed, {}, &mutations);
        CatalogueReading reading = readCatalogueText(text);
        std::vector<std::string> faults = faultsOf(text, reading);
        // A second reading of the same text must match the first; a difference would point to
        // state kept between readings or to a value never set.
        if (!sameReading(readCatalogueText(text), reading))
            faults.push_back("the same text read twice gives another result");
        // The totals serve the printed line: they show whether a block still has entries accepted
        // as well as refused.
        entries += reading.entries.size();
        refusals += reading.refusals.size();
        // The first few failing seeds in full: enough to start from, without
        // drowning the log when a fault breaks every seed.
        if (!faults.empty() && ++failed <= 5)
            ADD_FAILURE() << "seed " << seed << " (" << mutations << "):" << listed(faults);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("Block %u: %u catalogues read in %.1f s (%zu entries taken, %zu refusals), %zu failed\n", GetParam(),
           end - first, seconds, entries, refusals, failed);
    RecordProperty("catalogues", static_cast<int>(end - first));
    RecordProperty("failed", static_cast<int>(failed));
    // States the full number of failing seeds, of which at most five were reported above.
    EXPECT_EQ(failed, 0u);
}

// Range leaves out its end, so the parameters are 0 to 39, and each block is a test that can be
// run by itself.
INSTANTIATE_TEST_SUITE_P(Seeds, CatalogueReaderFuzz, ::testing::Range(0u, blocks));
