// Directory chains, tree removal and existence tests on the real file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/scratch.h"
#include "support/ui_driver.h"
#include "util/files.h"

TEST(EnsureDirectoryChain, CreatesEveryMissingLevel)
{
    std::string root = makeScratchDir("chain");
    std::string deep = root + "a\\b\\c\\";
    EXPECT_TRUE(ensureDirectoryChain(deep.c_str()));
    EXPECT_TRUE(isDirectory((root + "a\\b\\c").c_str()));
    EXPECT_TRUE(ensureDirectoryChain(deep.c_str()));  // existing levels are fine

    // Zip names bring slashes; every level counts either way.
    EXPECT_TRUE(ensureDirectoryChain((root + "m/n\\o/").c_str()));
    EXPECT_TRUE(isDirectory((root + "m\\n\\o").c_str()));

    std::string noSlash = root + "x\\y";
    EXPECT_TRUE(ensureDirectoryChain(noSlash.c_str()));
    EXPECT_TRUE(isDirectory(noSlash.c_str()));

    // A file where a directory should be: the chain cannot be made.
    writeFile(root + "file", "x");
    EXPECT_FALSE(ensureDirectoryChain((root + "file\\sub\\").c_str()));
    EXPECT_TRUE(ensureParentDirectory((root + "p\\q\\file.txt").c_str()));
    EXPECT_TRUE(isDirectory((root + "p\\q").c_str()));
    EXPECT_TRUE(fileExists((root + "file").c_str()));
    EXPECT_FALSE(isDirectory((root + "file").c_str()));
    EXPECT_FALSE(fileExists((root + "missing").c_str()));

    // Too long for a path buffer: refused rather than cut to another directory.
    EXPECT_FALSE(ensureDirectoryChain((root + std::string(300, 'z')).c_str()));
    removeScratch(root);
}

TEST(RemoveTree, RemovesReadOnlyHiddenAndSystemFilesAtEveryLevel)
{
    std::string root = makeScratchDir("tree");
    std::string tree = root + "tool\\";
    ensureDirectoryChain((tree + "sub\\deeper\\").c_str());
    struct File {
        const char* name;
        DWORD attributes;
    } files[] = {
        {"plain.txt", FILE_ATTRIBUTE_NORMAL},
        {"readonly.dll", FILE_ATTRIBUTE_READONLY},
        {".hidden", FILE_ATTRIBUTE_HIDDEN},
        {"sub\\system.sys", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
        {"sub\\deeper\\all.exe",
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const File& f : files) {
        std::string path = tree + f.name;
        writeFile(path, "content");
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), f.attributes));
    }

    startAnsweringMessageBoxes();
    EXPECT_EQ(removeTree(tree.c_str()), 1);
    EXPECT_TRUE(stopAnsweringMessageBoxes().empty());
    EXPECT_FALSE(fileExists(tree.c_str()));
    removeScratch(root);
}

TEST(RemoveTree, EmptyDirectoryGoesAndMissingOneIsReported)
{
    std::string root = makeScratchDir("tree");
    std::string empty = root + "empty";
    CreateDirectoryA(empty.c_str(), nullptr);

    startAnsweringMessageBoxes();
    EXPECT_EQ(removeTree((empty + "\\").c_str()), 1);
    EXPECT_FALSE(fileExists(empty.c_str()));
    std::string missing = root + "missing";
    EXPECT_EQ(removeTree(missing.c_str()), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Pellido Error|Failed to remove directory: " + missing);
    removeScratch(root);
}

TEST(RemoveTree, ALockedFileIsReportedOncePerLevelAndTheRestStays)
{
    std::string root = makeScratchDir("tree");
    std::string tree = root + "tool";
    ensureDirectoryChain((tree + "\\sub\\").c_str());
    std::string locked = tree + "\\sub\\running.exe";
    writeFile(locked, "x");
    HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    startAnsweringMessageBoxes();
    EXPECT_EQ(removeTree(tree.c_str()), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    CloseHandle(holder);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Pellido Error|Failed to remove directory: " + tree + "\\sub");
    EXPECT_EQ(boxes[1], "Pellido Error|Failed to remove directory: " + tree);
    EXPECT_TRUE(fileExists(locked.c_str()));
    removeScratch(root);
}
