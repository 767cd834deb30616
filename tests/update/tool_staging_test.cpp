// The staged swap of a tool's files on scratch folders: the directory holds the
// old version or the new one, whole, after a failed extraction, a locked file
// answered either way, a first install, and a run stopped at any point of its
// renames that the next run finishes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "support/zip_kit.h"
#include "update/tool_staging.h"
#include "util/files.h"

namespace {

using Files = std::map<std::string, std::string>;  // relative path -> content

const Files oldVersion = {{"tool.exe", "old program"}, {"lib\\core.dll", "old library"}, {"readme.txt", "old"},
                          {"user.ini", "the user's own settings"}};

std::vector<ZipEntry> newVersion()
{
    return {{"tool.exe", "new program, longer"}, {"lib/core.dll", "new library"}, {"lib/extra.dll", "new"},
            {"readme.txt", "new"}, {"docs/", ""}};
}

// The old version with the new files in: user.ini, absent from the archive, stays.
Files newFiles()
{
    return {{"tool.exe", "new program, longer"}, {"lib\\core.dll", "new library"}, {"lib\\extra.dll", "new"},
            {"readme.txt", "new"}, {"user.ini", "the user's own settings"}};
}

// A scratch installation directory with the tool's old version in "Tool\" and
// the new archive in "temp.zip".
struct Installation {
    std::string root;
    std::string tool;
    std::string archive;
};

Installation makeInstallation(const std::vector<ZipEntry>& archive, bool installed = true)
{
    Installation made;
    made.root = makeScratchDir("staging");
    made.tool = made.root + "Tool\\";
    made.archive = made.root + "temp.zip";
    writeFile(made.archive, buildZip(archive));
    if (installed) {
        CreateDirectoryA(made.tool.c_str(), nullptr);
        CreateDirectoryA((made.tool + "lib").c_str(), nullptr);
        for (const auto& file : oldVersion)
            writeFile(made.tool + file.first, file.second);
    }
    return made;
}

int install(const Installation& at, std::vector<std::string>& boxes, int answer = IDCANCEL)
{
    startAnsweringMessageBoxes(answer);
    int result = installStaged(at.archive.c_str(), at.root.c_str(), at.tool.c_str());
    boxes = stopAnsweringMessageBoxes();
    return result;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TEST(ToolStaging, TheNewVersionReplacesTheOldAndTheStagingFolderGoes)
{
    Installation at = makeInstallation(newVersion());
    // Files of an earlier installation that are read-only, hidden or system are replaced without a question.
    ASSERT_TRUE(SetFileAttributesA((at.tool + "tool.exe").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA((at.tool + "lib\\core.dll").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    std::vector<std::string> boxes;
    EXPECT_EQ(install(at, boxes), 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(filesBelow(at.tool), newFiles());
    EXPECT_TRUE(exists(at.tool + "docs"));
    // The entries' own attributes: writable Unix files are plain files.
    EXPECT_EQ(GetFileAttributesA((at.tool + "tool.exe").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(exists(at.root + "PELLIDO.STG"));
    removeScratch(at.root);
}

TEST(ToolStaging, AFailedExtractionLeavesTheOldVersionOrNoDirectoryAtAll)
{
    ZipEntry damaged{"zz-last.bin", sampleBytes(20000, 3, 1)};
    damaged.corruptData = true;
    std::vector<ZipEntry> archive = newVersion();
    archive.push_back(damaged);
    for (bool installed : {true, false}) {
        Installation at = makeInstallation(archive, installed);
        std::vector<std::string> boxes;
        EXPECT_EQ(install(at, boxes), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{"Pellido Error|Failed to extract: " + at.root +
                                                  "PELLIDO.STG\\new\\zz-last.bin"});
        if (installed)
            EXPECT_EQ(filesBelow(at.tool), oldVersion);
        else
            EXPECT_FALSE(exists(at.tool));
        EXPECT_FALSE(exists(at.root + "PELLIDO.STG"));
        removeScratch(at.root);
    }
}

TEST(ToolStaging, AFirstInstallAppearsWhole)
{
    Installation at = makeInstallation(newVersion(), false);
    std::vector<std::string> boxes;
    EXPECT_EQ(install(at, boxes), 1);
    EXPECT_TRUE(boxes.empty());
    Files expected = newFiles();
    expected.erase("user.ini");
    EXPECT_EQ(filesBelow(at.tool), expected);
    EXPECT_FALSE(exists(at.root + "PELLIDO.STG"));

    // A nested destination whose parent levels are missing: they are made
    // first, and when the tool's own level then cannot be made (a name of 130
    // letters that take two bytes each on the disk below Wine, which holds
    // 255), they go again and nothing else changes.
    struct Nested {
        std::string destination;
        bool fits;
    } nested[] = {{"Suite\\Part\\Tool\\", true}, {"Other\\Part\\" + std::string(130, '\xe9') + "\\", false}};
    for (const Nested& n : nested) {
        if (!n.fits && GetACP() != 1252) {
            ADD_FAILURE() << "code page " << GetACP() << ": the failing nested install is not tried";
            continue;
        }
        std::string deep = at.root + n.destination;
        Files before = filesBelow(at.root);
        startAnsweringMessageBoxes(IDCANCEL);
        EXPECT_EQ(installStaged(at.archive.c_str(), at.root.c_str(), deep.c_str()), n.fits ? 1 : 0);
        std::vector<std::string> deepBoxes = stopAnsweringMessageBoxes();
        if (n.fits) {
            EXPECT_TRUE(deepBoxes.empty()) << deepBoxes.front();
            EXPECT_EQ(filesBelow(deep), expected);
        } else {
            EXPECT_EQ(deepBoxes, std::vector<std::string>{"Pellido Error|Failed to create directory: " + deep});
            EXPECT_FALSE(exists(at.root + "Other"));
            EXPECT_EQ(filesBelow(at.root), before);
        }
        EXPECT_FALSE(exists(at.root + "PELLIDO.STG"));
    }
    removeScratch(at.root);
}

namespace {

DWORD WINAPI releaseWhenAsked(void* lock)
{
    waitForWindow("Pellido Error", GetCurrentProcessId());
    CloseHandle(static_cast<HANDLE>(lock));
    return 0;
}

}  // namespace

// A running tool holds its file open without sharing: the question comes
// before anything changed, so Cancel leaves the old version whole.
TEST(ToolStaging, ALockedFileIsAskedAboutBeforeAnythingChanges)
{
    for (int answer : {IDCANCEL, IDRETRY}) {
        Installation at = makeInstallation(newVersion());
        std::string locked = at.tool + "tool.exe";
        HANDLE lock = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        HANDLE releaser = answer == IDRETRY ? CreateThread(nullptr, 0, &releaseWhenAsked, lock, 0, nullptr) : nullptr;
        std::vector<std::string> boxes;
        int result = install(at, boxes, answer);
        if (releaser) {
            WaitForSingleObject(releaser, INFINITE);
            CloseHandle(releaser);
        } else {
            CloseHandle(lock);
        }
        ASSERT_FALSE(boxes.empty());
        // Retry may be pressed before the lock goes; the question then simply comes again.
        for (const std::string& box : boxes)
            EXPECT_EQ(box, "Pellido Error|File: \"" + at.root +
                               "Tool\\tool.exe\" is locked.\nPlease terminate the program if it is running");
        EXPECT_EQ(result, answer == IDRETRY ? 1 : 0);
        EXPECT_EQ(filesBelow(at.tool), answer == IDRETRY ? newFiles() : oldVersion);
        EXPECT_FALSE(exists(at.root + "PELLIDO.STG"));
        removeScratch(at.root);
    }
}

// A running program's image has no open handle and gives way to deletion
// alone; the check finds it by asking for write access too, read-only or not.
TEST(ToolStaging, ARunningProgramIsAskedAboutAndCancelLeavesItAndTheNextToolInstalls)
{
    for (bool readOnly : {false, true}) {
        Installation at = makeInstallation(newVersion());
        std::string program = at.tool + "tool.exe";
        ASSERT_TRUE(CopyFileA(buildPath("tests/update/idle_probe.exe").c_str(), program.c_str(), FALSE));
        Files before = filesBelow(at.tool);
        if (readOnly) {
            ASSERT_TRUE(SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        StartedProgram running = startProgram("\"" + program + "\"");
        ASSERT_NE(running.process, nullptr);
        std::vector<std::string> boxes;
        EXPECT_EQ(install(at, boxes, IDCANCEL), 0) << readOnly;
        EXPECT_EQ(boxes, std::vector<std::string>{"Pellido Error|File: \"" + program +
                                                  "\" is locked.\nPlease terminate the program if it is running"})
            << readOnly;
        EXPECT_EQ(filesBelow(at.tool), before) << readOnly;
        EXPECT_EQ(GetFileAttributesA(program.c_str()) & FILE_ATTRIBUTE_READONLY,
                  readOnly ? DWORD(FILE_ATTRIBUTE_READONLY) : 0u)
            << readOnly;
        EXPECT_FALSE(exists(at.root + "PELLIDO.STG")) << readOnly;

        // The next tool installs while this one still runs.
        std::string next = at.root + "Next\\";
        EXPECT_EQ(installStaged(at.archive.c_str(), at.root.c_str(), next.c_str()), 1) << readOnly;
        EXPECT_TRUE(exists(next + "tool.exe")) << readOnly;
        TerminateProcess(running.process, 0);
        waitForExit(running);
        SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_NORMAL);
        removeScratch(at.root);
    }
}

// A folder of the tool that is a link (junction or symbolic link; under Wine
// a Unix symbolic link stands for one) leads to files of someone else's: the
// swap is refused before anything moves, and the folder behind the link keeps
// its files.
TEST(ToolStaging, ASwapThroughALinkedFolderIsRefusedAndItsTargetUntouched)
{
    for (bool wholeTool : {false, true}) {
        Installation at = makeInstallation(newVersion(), !wholeTool);
        std::string outside = at.root + "outside\\";
        ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
        const Files theirs = {{"core.dll", "someone else's library"}, {"readme.txt", "someone else's notes"}};
        for (const auto& file : theirs)
            writeFile(outside + file.first, file.second);
        std::string link = wholeTool ? at.root + "Tool" : at.tool + "lib";
        if (!wholeTool) {
            ASSERT_TRUE(DeleteFileA((link + "\\core.dll").c_str()));
            ASSERT_TRUE(RemoveDirectoryA(link.c_str()));
        }
        ASSERT_TRUE(makeLink(outside, link));

        std::vector<std::string> boxes;
        EXPECT_EQ(install(at, boxes), 0) << wholeTool;
        EXPECT_EQ(boxes, std::vector<std::string>{"Pellido Error|Failed to extract through a linked folder: " + link})
            << wholeTool;
        EXPECT_EQ(filesBelow(outside), theirs) << wholeTool;
        EXPECT_FALSE(exists(at.root + "PELLIDO.STG")) << wholeTool;
        EXPECT_TRUE(removeLink(link));
        removeScratch(at.root);
    }
}

namespace {

// Stages the new version as a swap does up to its renames (its journal and
// the list of its entries, one a line in wide characters, written), then
// makes the renames a stopped run would have made: the first `moved` files of
// the walk's order swapped, and with `halfway` the next one's old file aside
// but its new one not yet in.
Installation stoppedSwap(size_t moved, bool halfway)
{
    Installation at = makeInstallation({});
    std::string staging = at.root + "PELLIDO.STG\\";
    for (const char* dir : {"", "new", "new\\docs", "new\\lib", "old"})
        CreateDirectoryA((staging + dir).c_str(), nullptr);
    writeFile(staging + "target", at.tool);
    const std::wstring list = L"ddocs\ndlib\nflib\\core.dll\nflib\\extra.dll\nfreadme.txt\nftool.exe\n";
    writeFile(staging + "list", std::string(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t)));
    const std::vector<std::string> order = {"lib\\core.dll", "lib\\extra.dll", "readme.txt", "tool.exe"};
    Files fresh = newFiles();
    for (const std::string& file : order)
        writeFile(staging + "new\\" + file, fresh[file]);
    CreateDirectoryA((staging + "old\\lib").c_str(), nullptr);
    for (size_t i = 0; i < moved + (halfway ? 1 : 0) && i < order.size(); ++i) {
        std::string place = at.tool + order[i];
        if (exists(place))
            MoveFileA(place.c_str(), (staging + "old\\" + order[i]).c_str());
        if (i < moved)
            MoveFileA((staging + "new\\" + order[i]).c_str(), place.c_str());
    }
    return at;
}

}  // namespace

TEST(ToolStaging, TheNextRunFinishesARunStoppedAnywhereInItsRenames)
{
    for (size_t moved = 0; moved <= 4; ++moved) {
        for (bool halfway : {false, true}) {
            if (moved == 4 && halfway)
                continue;
            Installation at = stoppedSwap(moved, halfway);
            std::vector<std::string> boxes;
            startAnsweringMessageBoxes(IDCANCEL);
            EXPECT_EQ(recoverStaging(at.root.c_str()), 1) << moved << halfway;
            boxes = stopAnsweringMessageBoxes();
            EXPECT_TRUE(boxes.empty()) << moved << halfway;
            EXPECT_EQ(filesBelow(at.tool), newFiles()) << moved << halfway;
            EXPECT_FALSE(exists(at.root + "PELLIDO.STG")) << moved << halfway;
            removeScratch(at.root);
        }
    }
    // Stopped before its renames (no "old" yet), a run leaves nothing to finish.
    Installation at = stoppedSwap(0, false);
    ASSERT_TRUE(RemoveDirectoryA((at.root + "PELLIDO.STG\\old\\lib").c_str()));
    ASSERT_TRUE(RemoveDirectoryA((at.root + "PELLIDO.STG\\old").c_str()));
    EXPECT_EQ(recoverStaging(at.root.c_str()), 1);
    EXPECT_EQ(filesBelow(at.tool), oldVersion);
    EXPECT_FALSE(exists(at.root + "PELLIDO.STG"));
    removeScratch(at.root);
}

namespace {

// Every file below `dir` whose path does not begin with `skipped`.
Files filesOutside(const std::string& dir, const std::string& skipped)
{
    Files kept;
    for (const auto& file : filesBelow(dir))
        if (file.first.compare(0, skipped.size(), skipped) != 0)
            kept.insert(file);
    return kept;
}

// The contents of every "old" folder set aside below the staging folder, by
// path below "old".
Files setAsideOld(const std::string& root)
{
    Files old;
    for (const auto& file : filesBelow(root + "PELLIDO.STG\\")) {
        size_t at = file.first.find("\\old\\");
        if (file.first.compare(0, 6, "stuck-") == 0 && at != std::string::npos)
            old[file.first.substr(at + 5)] = file.second;
    }
    return old;
}

}  // namespace

// A stopped swap is finished forward where it can be, else taken back from
// "old"; a file made again since is kept beside its place; only a swap that
// can go neither way, or whose journal leads elsewhere or is gone, is
// reported once and set aside whole, and later runs try it again without a
// box. Nothing outside the tool changes, the only copy of a replaced file is
// kept, the tool is one version whenever the swap can be judged, and the
// other tools still install, in this run and the next.
TEST(ToolStaging, ARecoveryFinishesOrTakesBackOrSetsAsideAndBlocksNoOtherTool)
{
    const Files stopped = {};  // the tool as the stopped run left it
    Files keptBeside = newFiles();
    keptBeside["lib\\core.dll.recovered"] = "made again by the tool";
    struct Case {
        const char* label;
        size_t moved;  // files swapped before the stop (the next one's old file is aside too with `halfway`)
        bool halfway;
        std::function<void(const Installation&, const std::string& victim)> spoil;
        std::vector<std::string> held;  // tool files held open without sharing through both runs
        const Files* tool;              // the tool afterwards; `stopped`: as the run left it
        Files setAside;                 // what the "old" folders set aside hold
        bool newerInstall = false;      // a set-aside swap then meets a newer install of its tool
    } cases[] = {
        {"journal climbing out with ..", 0, true,
         [](const Installation& at, const std::string& victim) {
             std::string up;
             for (char c : at.root.substr(3))
                 if (c == '\\')
                     up += "..\\";
             writeFile(at.root + "PELLIDO.STG\\target", at.root + "Tool\\..\\" + up + victim.substr(3));
         },
         {}, &stopped, {{"lib\\core.dll", "old library"}}},
        {"journal naming the installation directory", 0, true,
         [](const Installation& at, const std::string&) {
             writeFile(at.root + "PELLIDO.STG\\target", at.root + "Tool\\..\\.");
         },
         {}, &stopped, {{"lib\\core.dll", "old library"}}},
        {"no journal, a file only in old", 0, true,
         [](const Installation& at, const std::string&) {
             ASSERT_TRUE(DeleteFileA((at.root + "PELLIDO.STG\\target").c_str()));
         },
         {}, &stopped, {{"lib\\core.dll", "old library"}}},
        {"a place taken again since its old file went aside", 0, true,
         [](const Installation& at, const std::string&) {
             writeFile(at.tool + "lib\\core.dll", "made again by the tool");
         },
         {}, &keptBeside, {}},
        {"Cancel for a file not yet swapped: taken back", 2, false, nullptr, {"tool.exe"}, &oldVersion, {}},
        {"a swapped file in use too: neither way", 2, false, nullptr, {"tool.exe", "lib\\core.dll"}, &stopped,
         {{"lib\\core.dll", "old library"}}},
        {"neither way, then a newer install", 2, false, nullptr, {"tool.exe", "lib\\core.dll"}, &stopped,
         {{"lib\\core.dll", "old library"}}, true},
    };
    for (const Case& c : cases) {
        Installation at = stoppedSwap(c.moved, c.halfway);
        writeFile(at.archive, buildZip(newVersion()));
        writeFile(at.root + "Pellido.txt", "the catalogue");
        writeFile(at.root + "readme.txt", "beside the tools");
        std::string victim = makeScratchDir("victim");
        writeFile(victim + "readme.txt", "someone else's");
        if (c.spoil)
            c.spoil(at, victim);
        Files before = filesOutside(at.root, "PELLIDO.STG\\");
        Files toolBefore = filesBelow(at.tool);
        Files victimBefore = filesBelow(victim);
        std::vector<HANDLE> held;
        for (const std::string& file : c.held) {
            held.push_back(CreateFileA((at.tool + file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_NE(held.back(), INVALID_HANDLE_VALUE) << c.label;
        }

        for (int run = 0; run < 2; ++run) {
            startAnsweringMessageBoxes(IDCANCEL);
            EXPECT_EQ(recoverStaging(at.root.c_str()), 1) << c.label << run;
            std::string next = at.root + "Next" + std::to_string(run) + "\\";
            EXPECT_EQ(installStaged(at.archive.c_str(), at.root.c_str(), next.c_str()), 1) << c.label << run;
            std::vector<std::string> boxes = stopAnsweringMessageBoxes();
            // Reported once, when it is judged; never again at a later run.
            bool reported = c.tool == &stopped || !c.held.empty();
            EXPECT_EQ(!boxes.empty(), run == 0 && reported) << c.label << run << (boxes.empty() ? "" : boxes[0]);
            EXPECT_TRUE(exists(next + "tool.exe")) << c.label << run;
        }
        for (HANDLE handle : held)
            CloseHandle(handle);
        Files after = filesOutside(at.root, "PELLIDO.STG\\");
        for (const char* skipped : {"Next0\\", "Next1\\", "Tool\\"}) {
            for (auto file = after.begin(); file != after.end();)
                file = file->first.compare(0, strlen(skipped), skipped) == 0 ? after.erase(file) : std::next(file);
            for (auto file = before.begin(); file != before.end();)
                file = file->first.compare(0, strlen(skipped), skipped) == 0 ? before.erase(file) : std::next(file);
        }
        EXPECT_EQ(after, before) << c.label;
        EXPECT_EQ(filesBelow(victim), victimBefore) << c.label;
        EXPECT_EQ(filesBelow(at.tool), c.tool == &stopped ? toolBefore : *c.tool) << c.label;
        EXPECT_EQ(setAsideOld(at.root), c.setAside) << c.label;
        if (c.setAside.empty()) {
            EXPECT_FALSE(exists(at.root + "PELLIDO.STG")) << c.label;
        }
        if (!c.held.empty() && c.tool == &stopped) {
            // Once the files are free, a later run finishes it; or a newer
            // version installed whole makes it one to drop, never to finish
            // over the newer files.
            const std::vector<ZipEntry> newest = {{"tool.exe", "newest program"}};
            writeFile(at.archive, buildZip(newest));
            EXPECT_EQ(c.newerInstall ? installStaged(at.archive.c_str(), at.root.c_str(), at.tool.c_str())
                                     : recoverStaging(at.root.c_str()),
                      1)
                << c.label;
            Files expected = c.newerInstall ? toolBefore : newFiles();
            if (c.newerInstall)
                expected["tool.exe"] = "newest program";
            EXPECT_EQ(filesBelow(at.tool), expected) << c.label;
            EXPECT_FALSE(exists(at.root + "PELLIDO.STG")) << c.label;
            if (c.newerInstall) {
                EXPECT_EQ(recoverStaging(at.root.c_str()), 1) << c.label;
                EXPECT_EQ(filesBelow(at.tool), expected) << c.label;
            }
        }
        removeScratch(victim);
        removeScratch(at.root);
    }
}

// A folder of the old version that is a file in the new one, or the other way
// round: the old one goes aside whole (its files checked like any replaced
// file) and the new one takes its place; a file in use keeps the old version.
TEST(ToolStaging, AFolderThatBecomesAFileOrAFileThatBecomesAFolder)
{
    struct Case {
        const char* label;
        Files before;                  // the old version, with its folders
        std::vector<ZipEntry> archive;
        Files after;
    } cases[] = {
        {"folder to file", {{"docs\\guide.txt", "old guide"}, {"docs\\deep\\more.txt", "more"}, {"tool.exe", "old"}},
         {{"docs", "docs as one file"}, {"tool.exe", "new"}}, {{"docs", "docs as one file"}, {"tool.exe", "new"}}},
        {"file to folder", {{"docs", "docs as one file"}, {"tool.exe", "old"}},
         {{"docs/", ""}, {"docs/guide.txt", "new guide"}, {"tool.exe", "new"}},
         {{"docs\\guide.txt", "new guide"}, {"tool.exe", "new"}}},
    };
    for (const Case& c : cases) {
        for (bool inUse : {false, true}) {
            Installation at = makeInstallation(c.archive, false);
            for (const auto& file : c.before) {
                std::string path = at.tool + file.first;
                ensureParentDirectory(path.c_str());
                writeFile(path, file.second);
            }
            std::string held = at.tool + (c.before.count("docs") ? "docs" : "docs\\guide.txt");
            HANDLE lock = inUse ? CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                : INVALID_HANDLE_VALUE;
            std::vector<std::string> boxes;
            EXPECT_EQ(install(at, boxes), inUse ? 0 : 1) << c.label << inUse;
            if (lock != INVALID_HANDLE_VALUE)
                CloseHandle(lock);
            EXPECT_EQ(boxes.size(), inUse ? 1u : 0u) << c.label << inUse;
            EXPECT_EQ(filesBelow(at.tool), inUse ? c.before : c.after) << c.label << inUse;
            EXPECT_FALSE(exists(at.root + "PELLIDO.STG")) << c.label << inUse;
            removeScratch(at.root);
        }
    }
}
