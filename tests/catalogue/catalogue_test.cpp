// The catalogue reader against small generated files: entries, settings and
// messages, the installed and shortcut state taken at each "name" line, refused
// names and destinations, and files no reader should trip over.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/entry_check.h"
#include "shell/settings.h"
#include "support/scratch.h"
#include "support/shell_folders.h"
#include "support/ui_driver.h"
#include "util/files.h"

namespace {

// Messages are written as the box driver returns them: the title, a bar, the text. These are plain
// character pointers, so where one is joined to another literal, one side has to be made a
// std::string first.
const char* const syntax = "Pellido Error|Configuration file syntax error: ";
const char* const noSource = "Pellido Error|No source defined for: ";
const char* const badName = "Pellido Error|Program name leads outside its folder, left out: ";
const char* const badDestination =
    "Pellido Error|Program destination leads outside the installation folder, left out: ";

// "~" stands for null, so an absent menu and an empty "menu=" line give different descriptions.
std::string text(const char* field) { return field ? field : "~"; }

// name|source|destination|menu|tip|flags, flags being autostart, quicklaunch,
// selectByDefault and selected; "~" for an absent text.
std::string describe(const ProgramEntry& entry)
{
    // The flags are joined without separators: "1011" is autostart on, quicklaunch off, selected
    // by default and selected. Checksum and size are not part of the text, so a test that cares
    // about them has to look at the entry itself.
    return text(entry.name) + "|" + text(entry.source) + "|" + text(entry.destination) + "|" +
           text(entry.menu) + "|" + text(entry.tip) + "|" + std::to_string(entry.autostart) +
           std::to_string(entry.quicklaunch) + std::to_string(entry.selectByDefault) +
           std::to_string(entry.selected);
}

// Runs loadCatalogue against the global programList and catalogueSettings, with shell folders
// moved into a scratch folder and message boxes answered and recorded. The answering is on while a
// test runs and TearDown stops it, so a test that stops it to read the messages starts it again.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept before anything is loaded: load puts these values back for each content, and the
        // tests compare with them where no line changes a setting.
        defaults = catalogueSettings;
        scratch = makeScratchDir("catalogue");
        // Comes before the shortcuts are written, so that the reader looks for them below the
        // scratch folder and not in the folders of the user running the test.
        redirectShellFolders(scratch);
        // "Installed" is installed, "Removed" was removed by the user, and
        // "Linked" has its Startup and Quick Launch shortcuts.
        writeSetting("installed__Installed", "Mon, 01 Jan 2024 10:00:00 GMT");
        writeSetting("removed__Removed", "1");
        // The shortcuts count by being there; the "L" inside them is arbitrary.
        for (std::string file : {scratch + "Startup\\Linked.lnk",
                                 scratch + "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\Linked.lnk"}) {
            // The folders above each file do not exist yet in a new scratch folder and must be
            // made before the file is written.
            ensureParentDirectory(file.c_str());
            writeFile(file, "L");
        }
        startAnsweringMessageBoxes();
    }

    void TearDown() override
    {
        stopAnsweringMessageBoxes();
        // Markers are deleted by name, so a test that writes more of them has to delete its own,
        // as the one with a thousand entries does.
        deleteSetting("installed__Installed");
        deleteSetting("removed__Removed");
        // Comes before the scratch folder is removed, so the shell folders do not point into a
        // folder that is gone.
        restoreShellFolders();
        removeScratch(scratch);
    }

    // Loads `content` as a fresh catalogue; the entries described, the messages
    // shown while loading.
    std::vector<std::string> load(const std::string& content, std::vector<std::string>& shown)
    {
        std::string path = scratch + "Pellido.txt";
        writeFile(path, content);
        // The list and the settings are global and outlast a load. Without these two resets,
        // entries or a "site=" of the case before would show up in the next one.
        programList.head = nullptr;
        catalogueSettings = defaults;
        // Stopping and starting again throws away the messages gathered so far, so `shown` has
        // those of this load alone.
        stopAnsweringMessageBoxes();
        startAnsweringMessageBoxes();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a vector.
        EXPECT_EQ(loadCatalogue(path.c_str()), 1);
        shown = stopAnsweringMessageBoxes();
        startAnsweringMessageBoxes();
        std::vector<std::string> entries;
        // Follows the list from its head, so the tests also check that entries come in the order
        // of the file.
        for (ProgramEntry* entry = programList.head; entry; entry = entry->next) {
            entries.push_back(describe(*entry));
            // Checked for each entry here, as the description does not show this flag.
            EXPECT_EQ(entry->removeRequested, 0);
        }
        return entries;
    }

    CatalogueSettings defaults{};
    std::string scratch;
};

// Each case is a whole file with all it should lead to: the entries, the messages in order and the
// three settings. A case that expects no change still checks the settings, so a line wrongly taken
// for a global key is noticed.
TEST_F(Catalogue, FixturesGiveEntriesSettingsAndMessages)
{
    // Chosen to go past the limit: "menu=" and 506 letters make 511 characters, and the "name=B"
    // behind them brings the line to 517. B is then no entry, and the "destination=e" after it
    // goes to A. The tip in the same case, 4 + 507 = 511 characters, just fits and is taken whole.
    const std::string longMenu(506, 'm');
    // An array and not a pointer, so that sizeof knows the length past the NUL inside. The case
    // below takes one byte less, to leave out the terminating NUL.
    const char nulAndHighBytes[] = "name=A\0hidden\nsource=s\xC4\xFF\ndestination=d\x80\n";
    struct Case {
        const char* label;
        std::string content;
        // As describe gives them, in the order of the file.
        std::vector<std::string> entries;
        std::vector<std::string> messages;
        const char* site;  // null: the default stays
        const char* home;
        // The expected value after loading. It is 1 in the cases where no line sets it, which is
        // the default.
        int autoupdate;
    } cases[] = {
        {"last line without line feed is taken whole",
         "name=A\nsource=s/a.zip\ndestination=Tool A", {"A|s/a.zip|Tool A|~|~|0000"}, {}, nullptr, nullptr, 1},
        {"CR LF ends, blanks around = dropped, trailing blanks kept",
         "  name \t=\t A  \r\n\tsource=  s\r\ndestination=d\r\nmenu=\r\ntip=t \r\n",
         {"A  |s|d||t |0000"}, {}, nullptr, nullptr, 1},
        {"backslash n in a tip makes CR LF, also in a syntax error's text",
         "name=A\nsource=s\ndestination=d\ntip=one\\ntwo\\n\n bad line\\n\n",
         {"A|s|d|~|one\r\ntwo\r\n|0000"}, {std::string(syntax) + " bad line\r\n"}, nullptr, nullptr, 1},
        {"digits, hyphens and high bytes in keys are syntax errors",
         "na-me=x\nkey2=x\n\xE4name=x\nname\n",
         {}, {std::string(syntax) + "na-me=x", std::string(syntax) + "key2=x",
              std::string(syntax) + "\xE4name=x", std::string(syntax) + "name"}, nullptr, nullptr, 1},
        {"an empty key is no syntax error, and no key",
         " =A name\nname=B\nsource=s\ndestination=d\n= nothing\n", {"B|s|d|~|~|0000"}, {}, nullptr, nullptr, 1},
        {"comments only at the start; # later is text",
         "# name=Hidden\n \t# source=x\n\nname=A#1\nsource=s#2\ndestination=d\n",
         {"A#1|s#2|d|~|~|0000"}, {}, nullptr, nullptr, 1},
        {"flags: y or Y first is 1, N or empty is 0",
         "name=A\nsource=s\ndestination=d\nautostart=Y\nquicklaunch=yes\ndefault=y\n"
         "name=B\nsource=s\ndestination=e\nautostart=N\nquicklaunch=\ndefault=no\n"
         "name=C\nsource=s\ndestination=f\nautostart=x\ndefault= Y\n",
         {"A|s|d|~|~|1110", "B|s|e|~|~|0000", "C|s|f|~|~|0010"}, {}, nullptr, nullptr, 1},
        {"entry keys before the first name are ignored silently",
         "source=s\ntip=t\nautostart=y\nname=A\nsource=s2\ndestination=d\n",
         {"A|s2|d|~|~|0000"}, {}, nullptr, nullptr, 1},
        {"state at the name line: shortcuts, installed marker; lines override flags",
         "name=Linked\nsource=s\ndestination=d\n"
         "name=Linked\nsource=s\ndestination=e\nautostart=N\n"
         "name=Installed\nsource=s\ndestination=f\nquicklaunch=Y\n",
         {"Linked|s|d|~|~|1100", "Linked|s|e|~|~|0100", "Installed|s|f|~|~|0101"}, {}, nullptr, nullptr, 1},
        {"default is ignored for a removed tool",
         "name=Removed\nsource=s\ndestination=d\ndefault=Y\nname=Kept\nsource=s\ndestination=e\ndefault=Y\n",
         {"Removed|s|d|~|~|0000", "Kept|s|e|~|~|0010"}, {}, nullptr, nullptr, 1},
        {"a source after the next name belongs to the next entry; later values replace",
         "name=A\nname=B\nsource=old\nsource=s\ndestination=x\ndestination=d\nname=C\n",
         {"B|s|d|~|~|0000"}, {std::string(noSource) + "A", std::string(noSource) + "C"}, nullptr, nullptr, 1},
        {"empty file", "", {}, {}, nullptr, nullptr, 1},
        {"comments only", "# site=x\n#autoupdate=N\n\n   \n", {}, {}, nullptr, nullptr, 1},
        {"entry keys in any letter case, global keys only in theirs",
         "Name=A\nSOURCE=s\nDestination=d\nSite=x\nHome=y\nAutoupdate=N\n", {"A|s|d|~|~|0000"}, {}, nullptr,
         nullptr, 1},
        {"global keys only begin the line, and win over entry keys",
         "sitename=dl.example\nhomepage = www.example\nautoupdate=N\nname=A\nsource=s\ndestination=d\n",
         {"A|s|d|~|~|0000"}, {}, "dl.example", "www.example", 0},
        // Read in pieces, its rest would be lines of its own: a "site=" hidden
        // in a long tip would move every download.
        {"a line longer than 511 characters is one bad line, its rest skipped",
         "name=A\nsource=s\ndestination=d\nmenu=" + longMenu + "name=B\nsource=s\ndestination=e\n" +
             "tip=" + std::string(507, 'x') + "\n",
         // The box shows as much of the line as a message holds.
         {"A|s|e|~|" + std::string(507, 'x') + "|0000"},
         {syntax + ("menu=" + longMenu).substr(0, 511 - strlen("Configuration file syntax error: "))}, nullptr,
         nullptr, 1},
        {"NUL ends the line's text, high bytes are kept",
         std::string(nulAndHighBytes, sizeof nulAndHighBytes - 1),
         {"A|s\xC4\xFF|d\x80|~|~|0000"}, {}, nullptr, nullptr, 1},
        {"CR-only line ends make one line",
         "name=A\rsource=s\rdestination=d\r", {},
         {std::string(noSource) + "A\rsource=s\rdestination=d\r"}, nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        // load also fills `shown`, so it has to be a statement of its own ahead of the comparison
        // of messages.
        EXPECT_EQ(load(c.content, shown), c.entries) << c.label;
        EXPECT_EQ(shown, c.messages) << c.label;
        EXPECT_STREQ(catalogueSettings.site, c.site ? c.site : defaults.site) << c.label;
        EXPECT_STREQ(catalogueSettings.home, c.home ? c.home : defaults.home) << c.label;
        EXPECT_EQ(catalogueSettings.autoupdate, c.autoupdate) << c.label;
    }
}

// Shows two kinds of refusal. A bad host or serial costs its own line and is reported as a syntax
// error with the line's text; a bad menu, source, checksum or size costs the whole entry and is
// reported with the entry's name.
TEST_F(Catalogue, ValuesThatReachTheSystemAreCheckedAsTheyAreRead)
{
    // Sixty-four hex digits, the length a checksum must have. Without its first letter it is 63
    // long, one short; with a "g" added it is 64 again, but with a letter that is no digit.
    const std::string hash(64, 'a');
    const char* const badSource = "Pellido Error|Program source is no path on the download host, left out: ";
    const char* const badMenu = "Pellido Error|Program menu leads outside its folder, left out: ";
    const char* const badCheck = "Pellido Error|Program checksum or size is not valid, left out: ";
    // Complete and accepted by itself, so a refusal in a case that adds a line is due to that
    // line.
    const std::string entry = "name=A\nsource=s.zip\ndestination=d\n";
    struct Case {
        const char* label;
        std::string content;
        std::vector<std::string> messages;
        const char* site;  // null: the default stays
        const char* home;
        // 0 is what remains when no serial line was accepted. The serial 99999999999 is refused
        // because it does not fit a long, which has 32 bits on Windows and ends at 2147483647.
        long serial;
        // The number of entries kept: 0 where the only entry is refused or there is none.
        size_t entries;
    } cases[] = {
        // A line break in "home" would write lines of its own into the
        // "Zorvatek Home" shortcut, an icon on a remote share among them.
        {"a host with a line break", "home=www.example\\nIconFile=\\\\evil\\x\n",
         {syntax + std::string("home=www.example\r\nIconFile=\\\\evil\\x")}, nullptr, nullptr, 0, 0},
        {"a host with a path", "site=http://dl.example/tools\n", {syntax + std::string("site=http://dl.example/tools")},
         nullptr, nullptr, 0, 0},
        {"hosts with a scheme and a port", "site=https://dl.example:8443\nhome=http://www.example/\n", {},
         "https://dl.example:8443", "http://www.example/", 0, 0},
        {"a serial", "serial=12\n" + entry, {}, nullptr, nullptr, 12, 1},
        {"serials that are no count", "serial=0\nserial=x1\nserial=99999999999\n",
         {syntax + std::string("serial=0"), syntax + std::string("serial=x1"), syntax + std::string("serial=99999999999")},
         nullptr, nullptr, 0, 0},
        {"a menu elsewhere on the machine", entry + "menu=C:\\Windows\\System32\\mshta.exe\n",
         {badMenu + std::string("A")}, nullptr, nullptr, 0, 0},
        {"a menu above its folder", entry + "menu=..\\..\\run.exe\n", {badMenu + std::string("A")}, nullptr,
         nullptr, 0, 0},
        {"a menu in a sub-folder", entry + "menu=bin\\run.exe\n", {}, nullptr, nullptr, 0, 1},
        {"a source with a line break", "name=A\nsource=a.zip\\nHost: evil\ndestination=d\n",
         {badSource + std::string("A")}, nullptr, nullptr, 0, 0},
        {"a source with a blank", "name=A\nsource=a b.zip\ndestination=d\n", {badSource + std::string("A")},
         nullptr, nullptr, 0, 0},
        {"a checksum and a size", entry + "sha256=" + hash + "\nsize=1234\n", {}, nullptr, nullptr, 0, 1},
        {"a checksum one digit short", entry + "sha256=" + hash.substr(1) + "\n", {badCheck + std::string("A")},
         nullptr, nullptr, 0, 0},
        {"a checksum with a letter no digit", entry + "sha256=" + hash.substr(1) + "g\n",
         {badCheck + std::string("A")}, nullptr, nullptr, 0, 0},
        {"a size that is no number", entry + "size=12 MB\n", {badCheck + std::string("A")}, nullptr, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        EXPECT_EQ(load(c.content, shown).size(), c.entries) << c.label;
        EXPECT_EQ(shown, c.messages) << c.label;
        EXPECT_STREQ(catalogueSettings.site, c.site ? c.site : defaults.site) << c.label;
        EXPECT_STREQ(catalogueSettings.home, c.home ? c.home : defaults.home) << c.label;
        EXPECT_EQ(catalogueSettings.serial, c.serial) << c.label;
        // The serial can also be read from the file without loading it. Both ways must agree, for
        // refused serials as well.
        EXPECT_EQ(readCatalogueSerial((scratch + "Pellido.txt").c_str()), c.serial) << c.label;
    }
    // The table only counts entries, so the values themselves are checked here: taken as written
    // when the lines are there, null and -1 when they are not.
    std::vector<std::string> shown;
    load(entry + "sha256=" + hash + "\nsize=1234\n", shown);
    // An ASSERT, since the lines below read through the pointer.
    ASSERT_NE(programList.head, nullptr);
    EXPECT_STREQ(programList.head->sha256, hash.c_str());
    EXPECT_EQ(programList.head->size, 1234);
    load(entry, shown);
    ASSERT_NE(programList.head, nullptr);
    EXPECT_EQ(programList.head->sha256, nullptr);
    EXPECT_EQ(programList.head->size, -1);
}

// Tests the limit from both sides: one byte over is refused before a line is taken, and a file of
// exactly the limit still reads as a catalogue.
TEST_F(Catalogue, AFileLargerThanAnyCatalogueIsNotRead)
{
    std::string path = scratch + "Pellido.txt";
    std::string content = "name=A\nsource=s\ndestination=d\n";
    // Fills up with line feeds to maxCatalogueBytes + 1. Empty lines cause no messages, so the
    // size alone can be what is refused.
    content += std::string(maxCatalogueBytes + 1 - content.size(), '\n');
    writeFile(path, content);
    // Does by hand what load does, because load expects loadCatalogue to succeed.
    programList.head = nullptr;
    stopAnsweringMessageBoxes();
    startAnsweringMessageBoxes();
    EXPECT_EQ(loadCatalogue(path.c_str()), 0);
    // The list must hold this one message. The good entry at the start of the file must not have
    // been taken either, as the empty list shows below.
    EXPECT_EQ(stopAnsweringMessageBoxes(),
              std::vector<std::string>{"Pellido Error|Configuration file is too large: " + path});
    startAnsweringMessageBoxes();
    EXPECT_EQ(programList.head, nullptr);
    EXPECT_EQ(readsAsCatalogue(path.c_str()), 0);
    // Without its first character the content is exactly maxCatalogueBytes long. The first line is
    // then "ame=A", which does not keep the file from reading as a catalogue.
    writeFile(path, content.substr(1));
    EXPECT_EQ(readsAsCatalogue(path.c_str()), 1);
}

// Puts each pair to the two checks directly and then through a whole load, so a reader that did
// not apply the checks would fail here too. No case has both a bad name and a bad destination, so
// the expected message does not depend on which is looked at first.
TEST_F(Catalogue, NamesAndDestinationsLeadingOutsideAreRefused)
{
    struct Case {
        const char* name;
        const char* destination;  // null: no destination line
        // The results expected of isSafeToolName and isSafeDestination, 1 for a value that is
        // accepted.
        int safeName;
        int safeDestination;
    } cases[] = {
        {"Tool", "Tool", 1, 1},
        {"Check for updates", "\\Tool", 1, 1},
        {"a.b..c", "a\\b\\", 1, 1},
        {"Console", "tools\\Con tools", 1, 1},
        // A name is one file name and one value: no sub-folder, no other key.
        {"Pellido\\Check for updates", "Tool", 0, 1},
        {"a\\b", "Tool", 0, 1},
        {"a/b", "Tool", 0, 1},
        // Device names "exist" and would be opened as shortcut files or directories.
        {"CON", "Tool", 0, 1},
        {"nul", "Tool", 0, 1},
        {"Aux.txt", "Tool", 0, 1},
        {"COM1", "Tool", 0, 1},
        {"lpt1 .", "Tool", 0, 1},
        {"D1", "CON", 1, 0},
        {"D2", "tools\\NUL", 1, 0},
        {"D3", "com9.dir\\x", 1, 0},
        {"D4", "Prn ", 1, 0},
        {"..\\..\\Windows\\evil", "Tool", 0, 1},
        {"Tools/../../evil", "Tool", 0, 1},
        {"\\evil", "Tool", 0, 1},
        {"C:\\evil", "Tool", 0, 1},
        {"name:stream", "Tool", 0, 1},
        // Characters no file name can carry: the shortcut could never be made.
        {"What?", "Tool", 0, 1},
        {"All*", "Tool", 0, 1},
        {"\"Quoted\"", "Tool", 0, 1},
        {"<Tag>", "Tool", 0, 1},
        {"A|B", "Tool", 0, 1},
        {"Bell\x07", "Tool", 0, 1},
        {"Tab\tbed", "Tool", 0, 1},
        {"Caf\xE9 & Co. (x64)", "Tool", 1, 1},
        {"x\\... \\y", "Tool", 0, 1},
        {"T1", nullptr, 1, 0},
        {"T2", "", 1, 0},
        {"T3", ".", 1, 0},
        {"T4", "\\", 1, 0},
        {"T5", "..", 1, 0},
        {"T6", "Tool\\..\\..", 1, 0},
        {"T7", "C:\\Windows", 1, 0},
        {"T8", "C:Tool", 1, 0},
        {"T9", "\\\\server\\share", 1, 0},
        {"T10", "//server/share", 1, 0},
        {"T11", ". .", 1, 0},
        {"T12", "a\\...\\b", 1, 0},
        {"D5", "COM\xB2", 1, 0},
        // The folder updates are staged in belongs to the program, in any spelling.
        {"S1", "PELLIDO.STG", 1, 0},
        {"S2", "\\pellido.stg\\Tool", 1, 0},
        {"S3", ".\\Pellido.Stg. ", 1, 0},
        {"S4", "Tools\\PELLIDO.STG", 1, 1},
        {"S5", "PELLIDO.STG2", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSafeToolName(c.name), c.safeName) << c.name;
        // A null destination is put to the check as well and must be refused. The label names it
        // "null", as there is no text to print.
        EXPECT_EQ(isSafeDestination(c.destination), c.safeDestination) << (c.destination ? c.destination : "null");
        std::string content = std::string("name=") + c.name + "\nsource=s\n";
        // A null leaves the line out, while an empty text writes "destination=" with nothing
        // behind it. T1 and T2 differ in just this, and both entries must be refused.
        if (c.destination)
            content += std::string("destination=") + c.destination + "\n";
        // A case expects either one entry or one message, and the other list stays empty. The
        // destination is joined into the text only where it is accepted, which no null one is.
        std::vector<std::string> expectedEntries, expectedMessages;
        if (!c.safeName)
            expectedMessages.push_back(badName + std::string(c.name));
        else if (!c.safeDestination)
            expectedMessages.push_back(badDestination + std::string(c.name));
        else
            expectedEntries.push_back(std::string(c.name) + "|s|" + c.destination + "|~|~|0000");
        std::vector<std::string> shown;
        EXPECT_EQ(load(content, shown), expectedEntries) << c.name;
        EXPECT_EQ(shown, expectedMessages) << c.name;
    }
}

// Two spellings of one folder, or a folder inside another, cannot both be a
// tool's: they would overwrite each other's files, and removing one would
// delete the other. The later entry is refused. Levels that end in a dot or a
// blank are refused on their own: the system trims them into another name.
TEST_F(Catalogue, DestinationsThatAliasOrNestAreRefused)
{
    // This folder has to exist on disk, because its 8.3 short name is made by the file system and
    // cannot be worked out from the text.
    std::string longFolder = scratch + "Abacus Long Name";
    ASSERT_TRUE(CreateDirectoryA(longFolder.c_str(), nullptr));
    char shortPath[MAX_PATH] = "";
    // A result of 0 means the call failed; the ASSERT stops the test before the path is cut up.
    ASSERT_NE(GetShortPathNameA(longFolder.c_str(), shortPath, ARRAYSIZE(shortPath)), 0u);
    // The text behind the last backslash, the short form of the folder's own name.
    std::string shortName = strrchr(shortPath, '\\') + 1;
    // On a volume that makes no short names the call gives the long name back. The two cases built
    // on the short name would then test nothing new, so the test stops here.
    ASSERT_NE(shortName, "Abacus Long Name");

    const char* const overlapping = "Pellido Error|Program destination shares its folder with another program, left out: ";
    const char* const trimmed =
        "Pellido Error|Program destination has a folder name ending in a dot or a blank, left out: ";
    // Nesting is tried in both orders, the outer folder first and the inner one first. The cases
    // that are kept look alike without sharing a folder: "Suite Two" begins with "Suite" and
    // "Quill2" with "Quill", so a comparison of beginnings that did not stop at a separator would
    // refuse them.
    struct Case {
        std::string first;
        std::string second;
        const char* refusal;  // for the second entry; null: both are kept
    } cases[] = {
        {"Abacus", "abacus", overlapping},
        {"Abacus", "\\Abacus", overlapping},
        {"Abacus", "Abacus\\\\", overlapping},
        {"Abacus", "/ABACUS/", overlapping},
        {"a\\b", "A/B", overlapping},
        {"Suite", "Suite\\Quill", overlapping},
        {"Suite\\Quill", "suite", overlapping},
        {"Abacus Long Name", shortName, overlapping},
        {shortName + "\\Tool", "ABACUS LONG NAME", overlapping},
        {"Abacus", "abacus.", trimmed},
        {"Abacus", "Abacus ", trimmed},
        {"Abacus", "Abacus..", trimmed},
        {"Abacus", "Abacus\\.", trimmed},
        {"Abacus", "./Abacus", trimmed},
        {"Other", "Suite.\\Quill", trimmed},
        {"Suite", "Suite Two", nullptr},
        {"Suite\\Quill", "Suite\\Quill2", nullptr},
        {"Suite\\Quill", "Suite\\Ink", nullptr},
        {"Abacus", "Abacus.txt", nullptr},
        {"Abacus Long Name", "Abacus", nullptr},
    };
    for (const Case& c : cases) {
        std::string content = "name=First\nsource=s\ndestination=" + c.first + "\nname=Second\nsource=s\ndestination=" +
                              c.second + "\n";
        // The first entry is expected in each case, since a conflict is charged to the entry that
        // comes later.
        std::vector<std::string> expectedEntries = {"First|s|" + c.first + "|~|~|0000"};
        std::vector<std::string> expectedMessages;
        if (c.refusal)
            expectedMessages.push_back(std::string(c.refusal) + "Second");
        else
            expectedEntries.push_back("Second|s|" + c.second + "|~|~|0000");
        std::vector<std::string> shown;
        EXPECT_EQ(load(content, shown), expectedEntries) << c.first << " / " << c.second;
        EXPECT_EQ(shown, expectedMessages) << c.first << " / " << c.second;
    }
}

TEST_F(Catalogue, AFileThatIsNoCatalogueAsksForOkOnlyAFewTimes)
{
    // A web page saved as the catalogue: a message per line would be hundreds
    // of boxes at every run. The first ten are shown, then one more for the
    // rest, and the good lines among them still count.
    std::string content = "name=A\nsource=s\ndestination=d\n";
    // The lines with i from 0 to 9 are expected one by one. With the closing message added below,
    // that makes 11 boxes for 300 bad lines.
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        std::string line = "<p>line " + std::to_string(i) + "</p>";
        content += line + "\n";
        if (i < 10)
            expected.push_back(syntax + line);
    }
    // B shows that reading goes on after the limit. NoSource would have a message of its own, but
    // it comes after the first ten and so falls under the closing one.
    content += "name=B\nsource=s\ndestination=e\nname=NoSource\n";
    expected.push_back("Pellido Error|Further errors in the configuration file are not shown: " + scratch +
                       "Pellido.txt");
    std::vector<std::string> shown;
    EXPECT_EQ(load(content, shown), (std::vector<std::string>{"A|s|d|~|~|0000", "B|s|e|~|~|0000"}));
    EXPECT_EQ(shown, expected);

    // The count starts again with every reading.
    EXPECT_EQ(load("bad\nname=C\n", shown), std::vector<std::string>{});
    // Two errors are shown in full again, though the load before had used up its ten.
    EXPECT_EQ(shown, (std::vector<std::string>{syntax + std::string("bad"), noSource + std::string("C")}));
}

// A file that cannot be opened gives 0 and no message, and neither the list nor the settings are
// touched. An empty path is treated the same way.
TEST_F(Catalogue, MissingFileLeavesEverythingAsItWasSilently)
{
    programList.head = nullptr;
    EXPECT_EQ(loadCatalogue((scratch + "absent.txt").c_str()), 0);
    EXPECT_EQ(loadCatalogue(""), 0);
    EXPECT_EQ(programList.head, nullptr);
    EXPECT_STREQ(catalogueSettings.site, defaults.site);
    EXPECT_EQ(catalogueSettings.autoupdate, 1);
    // The boxes have been recorded since SetUp, so an empty list covers both calls. The answering
    // is then started again for TearDown.
    EXPECT_TRUE(stopAnsweringMessageBoxes().empty());
    startAnsweringMessageBoxes();
}

// Bytes that are neither letters nor line ends nor the text-mode end-of-file
// mark: high bytes, NUL, lone CRs.
std::string filler(size_t length, unsigned seed)
{
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned arithmetic wraps round by definition, so a seed gives the same bytes on each
        // run.
        seed = seed * 1103515245u + 12345u;
        // Uses the upper bits because the low bits of such a generator repeat after a few steps.
        // The picks run from 0 to 129.
        unsigned pick = (seed >> 16) % 130;
        // Picks 0 to 127 become the bytes 128 to 255, 128 becomes NUL and 129 a CR. A line feed
        // cannot come up, so the filler stays within one line.
        bytes += pick == 128 ? '\0' : pick == 129 ? '\r' : static_cast<char>(128 + pick);
    }
    return bytes;
}

// Checks that odd bytes neither end the reading early nor move an entry: the first and the last
// entry must be in place, and their number must be right.
TEST_F(Catalogue, LargeOddFileIsReadToItsEnd)
{
    // Over a thousand entries, each with a tip line of odd bytes that just
    // fits the line buffer, close to the largest catalogue there may be.
    const int count = 1500;
    std::string content;
    for (int i = 0; i < count; ++i) {
        // "tip=" and 507 bytes make 511 characters, the longest line that is taken. The tip lines
        // come to 1500 * 512 = 768000 bytes with their line feeds, and the other lines bring the
        // content over the 800000 asked for below.
        content += "name=Tool " + std::to_string(i) + "\nsource=s/" + std::to_string(i) +
                   ".zip\ndestination=d" + std::to_string(i) + "\ntip=" + filler(507, i) + "\n";
    }
    // There is no line feed in this tail, so its CRs do not divide it. At 10 + 400 + 1 = 411
    // characters it is within the limit and is read as one "name" line.
    content += "name=Last\r" + filler(400, 7) + "\r";  // CR-only tail: one line
    ASSERT_GT(content.size(), 800000u);
    // Above the limit the file would be refused for its size, and the test would fail for the
    // wrong reason.
    ASSERT_LT(content.size(), static_cast<size_t>(maxCatalogueBytes));

    std::vector<std::string> shown;
    std::vector<std::string> entries = load(content, shown);

    // An ASSERT, as front and back may not be called on an empty list.
    ASSERT_EQ(entries.size(), static_cast<size_t>(count));
    // rfind with position 0 looks at the start alone, so it tests what the text begins with. The
    // tip is left out of the comparison, as it ends at the first NUL of its filler.
    EXPECT_EQ(entries.front().rfind("Tool 0|s/0.zip|d0|~|", 0), 0u);
    EXPECT_EQ(entries.back().rfind("Tool 1499|s/1499.zip|d1499|~|", 0), 0u);
    // The tail names an entry without a source (its name cut at the first NUL).
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind(std::string(noSource) + "Last\r", 0), 0u) << shown[0];
}

// Would fail if one entry's lookup reached the next, for instance through a buffer used again:
// neighbours differ in their state, so a carried value shows at once.
TEST_F(Catalogue, AThousandEntriesEachTakeTheirOwnState)
{
    // Each entry looks up its own marker and shortcuts: half the tools are
    // installed and have a Startup shortcut, and none takes another's state.
    const int count = 1000;
    std::string content;
    for (int i = 0; i < count; ++i) {
        std::string name = "Tool " + std::to_string(i);
        content += "name=" + name + "\nsource=tools/" + std::to_string(i) + ".zip\ndestination=" +
                   name + "\nmenu=tool.exe\ntip=A tool\\nthat does things\ndefault=Y\n";
        // Even numbers get both a marker and a Startup shortcut, odd ones neither. The Startup
        // folder is there already, made in SetUp for the "Linked" shortcut.
        if (i % 2 == 0) {
            writeSetting(("installed__" + name).c_str(), "stamp");
            writeFile(scratch + "Startup\\" + name + ".lnk", "L");
        }
    }
    std::vector<std::string> shown;
    std::vector<std::string> entries = load(content, shown);
    // Deleted straight after the load and before the first ASSERT, which would otherwise leave the
    // test with the markers still in the settings.
    for (int i = 0; i < count; i += 2)
        deleteSetting(("installed__Tool " + std::to_string(i)).c_str());

    ASSERT_EQ(entries.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string name = "Tool " + std::to_string(i);
        // For an even number "1011" is autostart from the shortcut, no Quick Launch, default from
        // its line and selected from the marker. An odd one has only the default, "0010". The
        // backslash n of the tip has become CR LF.
        EXPECT_EQ(entries[i], name + "|tools/" + std::to_string(i) + ".zip|" + name +
                                  "|tool.exe|A tool\r\nthat does things|" + (i % 2 == 0 ? "1011" : "0010"));
    }
    EXPECT_TRUE(shown.empty());
}

}  // namespace
