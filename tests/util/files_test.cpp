// Directory chains, tree removal and existence tests on the real file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/scenario.h"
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

namespace {

std::wstring widen(const std::string& text)
{
    wchar_t wide[MAX_PATH] = L"";
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, ARRAYSIZE(wide));
    return wide;
}

bool makeWideFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

}  // namespace

// Tools write files under names their users choose. An ANSI listing gives a
// folder named with full-width dots and backslash as "..\victim" (best fit),
// which a rebuilt path turns into the tree's sibling; a Cyrillic name comes
// back as "?" and cannot be deleted at all.
TEST(RemoveTree, TakesNamesAsTheListingGivesThemAndNeverLeavesTheTree)
{
    std::string root = makeScratchDir("tree");
    std::string victim = root + "victim\\keep.txt";
    ensureParentDirectory(victim.c_str());
    writeFile(victim, "the user's");
    std::string tree = root + "tool\\";
    ensureDirectoryChain(tree.c_str());
    std::wstring wideTree = widen(tree);
    const std::wstring fullWidthUp = L"\xFF0E\xFF0E\xFF3Cvictim";
    const std::wstring cyrillic = L"\x0436\x0443\x0440\x043D\x0430\x043B";
    for (const std::wstring& dir : {fullWidthUp, cyrillic})
        ASSERT_TRUE(CreateDirectoryW((wideTree + dir).c_str(), nullptr));
    for (const std::wstring& file : {fullWidthUp + L"\\notes.txt", cyrillic + L"\\" + cyrillic + L".txt",
                                     cyrillic + L".txt"})
        ASSERT_TRUE(makeWideFile(wideTree + file));

    startAnsweringMessageBoxes();
    EXPECT_EQ(removeTree(tree.c_str()), 1);
    EXPECT_TRUE(stopAnsweringMessageBoxes().empty());
    EXPECT_FALSE(fileExists(tree.c_str()));
    EXPECT_EQ(readFile(victim), "the user's");
    removeScratch(root);
}

// The directory itself held open without delete sharing: its content goes,
// but a tree that is still there was not removed.
TEST(RemoveTree, SucceedsOnlyWhenTheDirectoryIsGone)
{
    std::string root = makeScratchDir("tree");
    std::string tree = root + "tool";
    ensureDirectoryChain(tree.c_str());
    writeFile(tree + "\\file.txt", "x");
    HANDLE holder = CreateFileA(tree.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    startAnsweringMessageBoxes();
    EXPECT_EQ(removeTree(tree.c_str()), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    CloseHandle(holder);
    EXPECT_TRUE(isDirectory(tree.c_str()));
    EXPECT_EQ(boxes, std::vector<std::string>{"Pellido Error|Failed to remove directory: " + tree});
    removeScratch(root);
}

TEST(RemoveTree, RefusesPathsThatDependOnTheCurrentDirectory)
{
    // The current directory holds a file that any of these would reach.
    std::string root = makeScratchDir("tree");
    std::string kept = root + "kept.txt";
    writeFile(kept, "x");
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
    std::string withoutDrive = root.substr(2);  // "\users\...\" on the current drive

    startAnsweringMessageBoxes();
    for (std::string path : {std::string(), std::string("C:"), std::string("c:."), std::string("."),
                             std::string(".\\"), withoutDrive}) {
        EXPECT_EQ(removeTree(path.c_str()), 0) << path;
        EXPECT_TRUE(fileExists(kept.c_str())) << path;
    }
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    SetCurrentDirectoryA(previous);
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0], "Pellido Error|Failed to remove directory: ");
    EXPECT_EQ(boxes[1], "Pellido Error|Failed to remove directory: C:");
    removeScratch(root);
}

TEST(RemoveTree, ALinkedDirectoryIsNeverEntered)
{
    std::string root = makeScratchDir("tree");
    std::string outside = root + "outside\\";
    std::string inner = outside + "inner.txt";
    ensureDirectoryChain(outside.c_str());
    writeFile(inner, "inner");
    ASSERT_TRUE(SetFileAttributesA(inner.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    // Inside the tree and as the tree itself. Windows removes such a link;
    // Wine sees through it when asked to remove it, so there the link stays
    // and the removal is reported. Either way nothing behind it changes.
    std::string tree = root + "tool\\";
    ensureDirectoryChain(tree.c_str());
    writeFile(tree + "own.txt", "own");
    std::string innerLink = tree + "linked-dir";
    std::string topLink = root + "tool-link";
    ASSERT_TRUE(makeLink(outside, innerLink));
    ASSERT_TRUE(makeLink(outside, topLink));
    startAnsweringMessageBoxes();
    removeTree(tree.c_str());
    removeTree(topLink.c_str());
    stopAnsweringMessageBoxes();

    EXPECT_EQ(readFile(inner), "inner");
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    EXPECT_EQ(GetFileAttributesA(inner.c_str()) & kept, kept);
    EXPECT_TRUE(removeLink(innerLink) && removeLink(topLink));
    removeScratch(root);
}
