// The installation directory's own checks: which paths count as absolute, and
// the writability probe that leaves nothing behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "app/self_install.h"
#include "support/scratch.h"
#include "util/paths.h"

TEST(InstallDir, OnlyDriveAndUncPathsAreAbsolute)
{
    struct Case {
        const char* path;
        int absolute;
    } cases[] = {
        {"C:\\Tools\\", 1}, {"c:/Tools", 1}, {"Z:\\", 1}, {"\\\\server\\share\\", 1}, {"//server/share", 1},
        {"C:Tools", 0},     {"C:", 0},       {"\\Tools", 0}, {"\\\\", 0},             {"\\\\\\x", 0},
        {"tools", 0},       {"..\\x", 0},    {".\\", 0},     {"1:\\x", 0},            {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFullPath(c.path), c.absolute) << c.path;
    EXPECT_EQ(isFullPath(nullptr), 0);
}

TEST(InstallDir, WritabilityProbeLeavesNoFileBehind)
{
    std::string dir = makeScratchDir("probe");
    // A file of the user's, named as the probe once was, is never opened.
    writeFile(dir + "___tmp.tmp", "the user's own");
    std::string withoutBackslash = dir.substr(0, dir.size() - 1);
    struct Case {
        std::string dir;
        int writable;
    } cases[] = {{dir, 1}, {withoutBackslash, 1}, {dir + "missing\\", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(isWritableDir(c.dir.c_str()), c.writable) << c.dir;
        std::map<std::string, std::string> left = {{"___tmp.tmp", "the user's own"}};
        EXPECT_EQ(filesBelow(dir), left) << c.dir;
    }
    removeScratch(dir);
}
