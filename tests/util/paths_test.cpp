// Path splitting, folder confinement and the executable's own path from its command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "support/scratch.h"
#include "support/ui_driver.h"
#include "util/paths.h"

TEST(PathPart, JoinsTheSelectedComponentsInFixedOrder)
{
    struct Case {
        const char* path;
        const char* selector;
        const char* expected;
    } cases[] = {
        {"C:\\Tools\\x.exe", "drive,dir", "C:\\Tools\\"},
        {"C:\\Tools\\x.exe", "name,type", "x.exe"},
        {"C:\\Tools\\x.exe", "drive,dir,name", "C:\\Tools\\x"},
        {"C:\\Tools\\x.exe", "type,name", "x.exe"},  // the selector's order does not matter
        {"C:\\Tools\\x.exe", "everything", ""},      // none of the four words
        {"\"C:\\Tools\\x.exe\"", "name,type", "x.exe"},
        {"\"C:\\My Tools\\x.exe\"", "drive,dir", "C:\\My Tools\\"},
        {"C:\\v1.2\\readme", "type", ""},  // a dot in the directory is no extension
        {"C:\\v1.2\\readme", "name", "readme"},
        {"C:/a/b.tar.gz", "dir", "/a/"},
        {"C:/a/b.tar.gz", "name", "b.tar"},
        {"relative\\file.txt", "drive", ""},
        {"relative\\file.txt", "drive,dir", "relative\\"},
        {"file", "name,type", "file"},
        {"", "drive,dir,name,type", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(pathPart(c.path, c.selector), c.expected) << c.path << " / " << c.selector;
}

TEST(PathPart, OverlongComponentsGiveEmptyTextNotACutPath)
{
    std::string longName(300, 'n');
    EXPECT_STREQ(pathPart(("C:\\dir\\" + longName + ".txt").c_str(), "drive,dir"), "");
    // Each component fits, the joined result does not: empty, never a cut path.
    std::string dir = "C:\\" + std::string(200, 'd') + "\\";
    std::string name = std::string(200, 'n') + ".txt";
    EXPECT_STREQ(pathPart((dir + name).c_str(), "drive,dir,name,type"), "");
    EXPECT_STREQ(pathPart((dir + name).c_str(), "name,type"), name.c_str());
}

TEST(StaysInsideFolder, RefusesRootsColonsStepsUpAndDeviceNames)
{
    struct Case {
        const char* path;
        int stays;
    } cases[] = {
        // Rooted, drive, network and stream names.
        {"/x", 0}, {"\\x", 0}, {"C:/x", 0}, {"c:x", 0}, {"\\\\server\\share\\x", 0},
        {"\\\\?\\C:\\x", 0}, {"ab:c", 0}, {"name:stream", 0},
        // Steps up, also where the system trims trailing dots and blanks.
        {"../x", 0}, {"..\\x", 0}, {"a/../../x", 0}, {"a\\b\\..", 0}, {"..", 0}, {"a/.../b", 0},
        {"x\\... \\y", 0}, {".. ", 0}, {". .", 0},
        // Devices in any component, with an extension, trailing dots or blanks, any case.
        {"CON", 0}, {"prn", 0}, {"Aux", 0}, {"nul", 0}, {"aux.txt", 0}, {"sub/AUX", 0},
        {"sub/prn.txt", 0}, {"NUL.", 0}, {"con ", 0}, {"COM1 .log", 0}, {"com9", 0}, {"LPT1", 0},
        {"lpt9.tar.gz", 0}, {"aux/readme.txt", 0}, {"a\\Con\\b", 0},
        // Superscript one to three count as port numbers (the test prefix reads windows-1252).
        {"COM\xB9", 0}, {"com\xB2.txt", 0}, {"LPT\xB3 .log", 0}, {"sub/lpt\xB9", 0},
        // Inside.
        {"x", 1}, {"a/b/c.txt", 1}, {"a\\b\\", 1}, {"..x", 1}, {"x..", 1}, {"a/..b/c", 1},
        {".", 1}, {"./x", 1}, {"a.b..c", 1}, {"", 1}, {"console", 1}, {"auxiliary.txt", 1},
        {"nul_", 1}, {"xcon", 1}, {"COM0", 1}, {"COM10", 1}, {"LPT", 1}, {"com1x.txt", 1},
        {"prn_1.txt", 1}, {" aux", 1}, {"COM\xBC", 1}, {"LPT\xB9\xB2", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(staysInsideFolder(c.path), c.stays) << c.path;
    EXPECT_EQ(staysInsideFolder(nullptr), 0);
}

// The trims the system makes of a path: the separators that end it (a root's
// lone one stays), and a level's trailing dots and blanks, the same in both
// character widths.
TEST(PathTrims, FinalSeparatorsAndALevelsTrailingDotsAndBlanks)
{
    struct {
        const char* path;
        const char* withoutSeparators;
    } separators[] = {{"C:\\Tools\\", "C:\\Tools"}, {"C:\\Tools/\\/", "C:\\Tools"}, {"C:\\Tools", "C:\\Tools"},
                      {"\\", "\\"}, {"//", "/"}, {"", ""}};
    for (const auto& c : separators) {
        EXPECT_EQ(std::string(c.path, lengthWithoutFinalSeparators(c.path, strlen(c.path))), c.withoutSeparators)
            << c.path;
        std::string path = c.path;
        std::wstring wide(path.begin(), path.end());
        std::string expected = c.withoutSeparators;
        EXPECT_EQ(withoutFinalSeparators(wide), std::wstring(expected.begin(), expected.end())) << c.path;
    }
    struct {
        const char* level;
        size_t kept;
    } levels[] = {{"Tool", 4}, {"Tool.", 4}, {"Tool. .  ", 4}, {"To.ol", 5}, {". .", 0}, {"", 0}, {" Tool", 5}};
    for (const auto& c : levels) {
        EXPECT_EQ(lengthWithoutTrailingDotsAndBlanks(c.level, strlen(c.level)), c.kept) << c.level;
        std::string level = c.level;
        std::wstring wide(level.begin(), level.end());
        EXPECT_EQ(lengthWithoutTrailingDotsAndBlanks(wide.c_str(), wide.size()), c.kept) << c.level;
    }
}

TEST(ReadOwnExePath, TakesTheQuotedOrFirstWordOfTheCommandLine)
{
    // The probe writes what it found into the file named by its last argument.
    std::string dir = makeScratchDir("own path");  // a blank in the path
    std::string probe = dir + "own probe.exe";
    ASSERT_TRUE(CopyFileA(buildPath("tests/util/own_path_probe.exe").c_str(), probe.c_str(), FALSE));
    std::string plainProbe = buildPath("tests/util/own_path_probe.exe");
    std::string outDir = makeScratchDir("own-path-out");  // the probe splits at blanks
    std::string out = outDir + "out.txt";

    struct Case {
        std::string commandLine;
        std::string expected;
    } cases[] = {
        {"\"" + probe + "\" -update " + out, probe},
        {plainProbe + " -update " + out, plainProbe},
    };
    for (const Case& c : cases) {
        StartedProgram program = startProgram(c.commandLine);
        EXPECT_EQ(waitForExit(program), 0) << c.commandLine;
        EXPECT_EQ(readFile(out), c.expected) << c.commandLine;
    }
    removeScratch(dir);
    removeScratch(outDir);
}

// The system's list of programs starts the registered command as it stands;
// Windows hands an unquoted path with blanks to the program unchanged (Wine
// quotes it on the way, so this reading is tested on the line itself).
TEST(OwnPathFromCommandLine, FindsTheModuleBehindAnUnquotedPathWithBlanks)
{
    const char* module = "C:\\Program Files\\Zorvatek\\Pellido_x64.exe";
    struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"C:\\Program Files\\Zorvatek\\Pellido_x64.exe -uninstall", module},
        {"c:\\program files\\zorvatek\\pellido_x64.EXE", "c:\\program files\\zorvatek\\pellido_x64.EXE"},
        {"C:\\Program Files\\Zorvatek\\Pellido_x64 -uninstall", "C:\\Program Files\\Zorvatek\\Pellido_x64"},
        {"C:\\Program Files\\Zorvatek\\Pellido_x64.exe  -uninstall -update", module},
        {"\"C:\\Program Files\\Zorvatek\\Pellido_x64.exe\" -uninstall", module},
        // Not this module: the first word, as before.
        {"C:\\Program Files\\Other\\Pellido_x64.exe -uninstall", "C:\\Program"},
        {"Pellido_x64.exe -update", "Pellido_x64.exe"},
    };
    for (const auto& c : cases) {
        char found[MAX_PATH];
        EXPECT_EQ(ownPathFromCommandLine(c.line, module, found, sizeof found), 1) << c.line;
        EXPECT_STREQ(found, c.expected) << c.line;
    }
    char tooSmall[8];
    EXPECT_EQ(ownPathFromCommandLine(cases[0].line, module, tooSmall, sizeof tooSmall), 0);
    EXPECT_STREQ(tooSmall, "");
}
