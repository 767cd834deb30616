// A tool's directory, program path and log date.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "update/tool_paths.h"

// Checks the string work behind a tool's place on disk and its date in the log. makeToolPaths
// joins installation directory, destination and menu entry into a folder and a program path, or
// refuses both when either would not fit. dateSuffix cuts the log's date out of a server's stamp,
// and isToolFolderIn decides whether a recorded folder lies below the installation directory. The
// cases are tables of made-up paths and stamps, and no test here creates a file or folder.
TEST(ToolPaths, OneBackslashBetweenInstallDirAndDestination)
{
    struct Case {
        const char* destination;
        const char* menu;
        const char* toolDir;
        const char* programPath;
    } cases[] = {
        {"Tool", "tool.exe", "C:\\Z\\Tool\\", "C:\\Z\\Tool\\tool.exe"},
        {"\\Tool", "tool.exe", "C:\\Z\\Tool\\", "C:\\Z\\Tool\\tool.exe"},
        {"Tool\\", "bin\\t.exe", "C:\\Z\\Tool\\\\", "C:\\Z\\Tool\\\\bin\\t.exe"},
        {"Suite\\Tool", "", "C:\\Z\\Suite\\Tool\\", "C:\\Z\\Suite\\Tool\\"},
        {"Tool", nullptr, "C:\\Z\\Tool\\", "C:\\Z\\Tool\\"},
    };
    for (const Case& c : cases) {
        // Prefilled so that a call which leaves a buffer unwritten cannot pass. With an empty or
        // null menu the program path is expected to be the folder alone.
        char toolDir[MAX_PATH] = "x", programPath[MAX_PATH] = "x";
        ASSERT_TRUE(makeToolPaths("C:\\Z\\", c.destination, c.menu, toolDir, programPath, MAX_PATH))
            << c.destination;
        EXPECT_STREQ(toolDir, c.toolDir) << c.destination;
        EXPECT_STREQ(programPath, c.programPath) << c.destination;
    }
}

TEST(ToolPaths, PathsThatWouldNotFitAreRefusedNotCut)
{
    const std::string installDir = "C:\\" + std::string(240, 'i') + "\\";  // 244 characters
    // MAX_PATH is 260 with the closing zero, so 259 characters fit. A destination of 10 and a menu
    // of 4 make 244 + 10 + 1 + 4 = 259; a fifth menu letter makes 260 and is refused.
    struct Case {
        std::string destination;
        std::string menu;
        bool fits;
    } cases[] = {
        {std::string(13, 'd'), "", true},                  // toolDir of 258 characters
        {std::string(14, 'd'), "", true},                  // 259: the most a path holds
        {std::string(15, 'd'), "", false},                 // 260
        {std::string(10, 'd'), std::string(4, 'm'), true},  // programPath of 259
        {std::string(10, 'd'), std::string(5, 'm'), false},
    };
    for (const Case& c : cases) {
        char toolDir[MAX_PATH], programPath[MAX_PATH];
        int fits = makeToolPaths(installDir.c_str(), c.destination.c_str(), c.menu.c_str(), toolDir,
                                 programPath, MAX_PATH);
        EXPECT_EQ(fits != 0, c.fits) << c.destination.size() << "+" << c.menu.size();
        if (fits) {
            EXPECT_EQ(std::string(toolDir), installDir + c.destination + "\\");
            EXPECT_EQ(std::string(programPath), installDir + c.destination + "\\" + c.menu);
        } else {
            // Both are emptied even where one would fit: with 10 and 5 the folder has only 255
            // characters, yet it is not handed out without its program path.
            EXPECT_STREQ(toolDir, "");
            EXPECT_STREQ(programPath, "");
        }
    }
}

TEST(DateSuffix, DayMonthYearHoursAndMinutesOfTheStamp)
{
    // The cut goes by position: skip 5 characters, take up to 17. The stamp starting with "Sunday"
    // loses "Sunda" and keeps "y, 06-Nov-94 08:4"; one shorter than 5 characters gives empty
    // brackets.
    struct Case {
        const char* stamp;
        const char* suffix;
    } cases[] = {
        {"Wed, 21 Oct 2015 07:28:00 GMT", " (21 Oct 2015 07:28)"},
        {"Wed, 21 Oct", " (21 Oct)"},
        {"Wed, ", " ()"},
        {"Wed,", " ()"},
        {"", " ()"},
        {"Sunday, 06-Nov-94 08:49:37 GMT", " (y, 06-Nov-94 08:4)"},
        {"Wed, %s %n %d", " (%s %n %d)"},  // server text is never a format
    };
    for (const Case& c : cases)
        EXPECT_STREQ(dateSuffix(c.stamp), c.suffix) << c.stamp;
}

// Only a folder inside the installation directory, below it and not it, may
// be removed as a tool's on the strength of its record.
TEST(ToolPaths, ARecordedToolFolderLiesInsideTheInstallationDirectory)
{
    struct {
        const char* folder;
        int inside;
    } const cases[] = {
        {"C:\\Z\\Tool\\", 1},
        {"c:\\z\\Suite\\Tool", 1},
        {"C:\\Z\\", 0},
        {"C:\\Z\\\\", 0},
        {"C:\\Z", 0},
        {"C:\\Zed\\Tool\\", 0},
        {"C:\\Z\\..\\Windows\\", 0},
        {"C:\\Z\\Tool\\..\\..\\", 0},
        {"C:\\Z\\C:\\Tool\\", 0},
        {"D:\\Z\\Tool\\", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isToolFolderIn("C:\\Z\\", c.folder), c.inside) << c.folder;
    // An empty or a relative installation directory is taken to contain nothing, even when the
    // folder's text begins with it.
    EXPECT_EQ(isToolFolderIn("", "C:\\Z\\Tool\\"), 0);
    EXPECT_EQ(isToolFolderIn("Z\\", "Z\\Tool\\"), 0);
}
