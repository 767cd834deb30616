// Path splitting and the executable's own path from its command line.
#include <gtest/gtest.h>

#include <windows.h>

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
