// Shortcut paths, shell links read back through the link object, internet
// shortcut bytes and Start menu folder removal, all in redirected shell folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/shortcuts.h"
#include "support/pellido_e2e.h"
#include "support/scenario.h"
#include "support/scratch.h"
#include "support/shell_folders.h"
#include "support/ui_driver.h"
#include "util/files.h"

namespace {

// Drives the shortcut functions against real files in a scratch tree that stands in for the shell
// folders, then compares paths, link fields and file bytes with what was asked for. The fixture
// redirects the folders and keeps a thread answering message boxes, so an error report shows up as
// a "title|text" string. Tests collect those strings with boxes(), and one that is never collected
// fails the test in TearDown. Links are read back with readShellLink, while .url files are
// compared byte for byte.
bool runningUnderWine()
{
    // Wine's ntdll exports this function and the Windows one does not. The module is loaded in
    // every process, so its handle is available without loading anything.
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shell links are COM objects, so the test's thread needs COM before the first link call;
        // the last line of TearDown balances this one.
        CoInitialize(nullptr);
        scratch = makeScratchDir("shortcuts");
        redirectShellFolders(scratch);
        // These are the paths the tests expect, built by hand and not asked from the code under
        // test. The Zorvatek folder itself must not exist yet, because
        // SubFolderCreatedExistingLinkReplacedAndDeleted starts by checking that.
        zorvatek = scratch + "Programs\\Zorvatek\\";
        commonZorvatek = scratch + "CommonPrograms\\Zorvatek\\";
        startup = scratch + "Startup\\";
        quickLaunch = scratch + "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\";
        // The space in the directory name makes each link carry a target path with a space in it.
        target = scratch + "tool dir\\tool.exe";
        ensureParentDirectory(target.c_str());
        writeFile(target, "MZ");
        startAnsweringMessageBoxes();
    }

    void TearDown() override
    {
        std::vector<std::string> unexpected = stopAnsweringMessageBoxes();
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(unexpected.empty()) << unexpected.front();
        // The real folders come back before the scratch tree is deleted, so the folder settings do
        // not point into a removed directory.
        restoreShellFolders();
        removeScratch(scratch);
        CoUninitialize();
    }

    // The boxes shown since the last call (the answering thread keeps running).
    std::vector<std::string> boxes()
    {
        // Stopping the thread is what hands over the list, so it is stopped and started again.
        // Call this only after the operation under test has returned, as a box shown between the
        // two calls would have nobody to answer it.
        std::vector<std::string> shown = stopAnsweringMessageBoxes();
        startAnsweringMessageBoxes();
        return shown;
    }

    // The folder paths end in a backslash, so a file name can be appended directly; the length sum
    // in PathThatWouldNotFitIsRefusedNotCut counts that backslash too.
    std::string scratch, zorvatek, commonZorvatek, startup, quickLaunch, target;
};

// A value outside the kinds (a corrupted variable) resolves to no folder.
const ShortcutKind unknownKind = static_cast<ShortcutKind>(7);

// A backslash in the name becomes a sub-folder of the kind's folder, as the "Pellido\Check for
// updates" case shows.
TEST_F(Shortcuts, PathOfEachKindAndUnknownKindsReported)
{
    struct Case {
        ShortcutKind kind;
        const char* name;
        std::string expected;  // empty: refused with "Invalid shortcut: ?"
    } cases[] = {
        {ShortcutKind::StartMenu, "Tool", zorvatek + "Tool.lnk"},
        {ShortcutKind::StartMenu, "Pellido\\Check for updates", zorvatek + "Pellido\\Check for updates.lnk"},
        {ShortcutKind::AutoStart, "Tool", startup + "Tool.lnk"},
        {ShortcutKind::QuickLaunch, "Tool", quickLaunch + "Tool.lnk"},
        {unknownKind, "Tool", ""},
    };
    for (const Case& c : cases) {
        // The buffer starts filled so that a refusal has to empty it; an untouched buffer would
        // still read "stale".
        char path[MAX_PATH] = "stale";
        int ok = shortcutPath(c.kind, c.name, path);
        // Collected on every pass, so that one case's box is not counted against the next.
        std::vector<std::string> shown = boxes();
        if (c.expected.empty()) {
            EXPECT_EQ(ok, 0);
            EXPECT_STREQ(path, "");
            EXPECT_EQ(shown, std::vector<std::string>{"Pellido Error|Invalid shortcut: ?"});
        } else {
            EXPECT_EQ(ok, 1) << c.expected;
            EXPECT_EQ(path, c.expected);
            EXPECT_TRUE(shown.empty()) << c.expected;
        }
    }
}

// When the folder is the trouble, the message ends with the name of the kind. A path that is too
// long is reported with the shortcut's own name instead.
TEST_F(Shortcuts, UnreadableOrEmptyFolderIsAnInvalidShortcut)
{
    struct Case {
        const char* value;
        const char* text;  // null: the value is removed
        ShortcutKind kind;
    } cases[] = {
        {"Startup", nullptr, ShortcutKind::AutoStart},
        {"Startup", "", ShortcutKind::AutoStart},
        {"AppData", nullptr, ShortcutKind::QuickLaunch},
        {"Programs", nullptr, ShortcutKind::StartMenu},
        {"Programs", "", ShortcutKind::StartMenu},
    };
    for (const Case& c : cases) {
        // Each case removes or blanks one folder value, so all are set again first; otherwise the
        // AppData case would run with Startup still empty.
        redirectShellFolders(scratch);
        setShellFolder(c.value, c.text);
        char path[MAX_PATH];
        EXPECT_EQ(shortcutPath(c.kind, "Tool", path), 0) << c.value;
        EXPECT_EQ(boxes(), std::vector<std::string>{std::string("Pellido Error|Invalid shortcut: ") +
                                                    shortcutKindName(c.kind)});
    }
    // Every operation that resolves the path says so once, and does nothing else.
    EXPECT_EQ(shortcutExists(ShortcutKind::StartMenu, "Tool"), 0);
    // The last case left Programs blank, so the Start menu path fails here as well. Only the
    // target is given; the other link fields keep their defaults.
    createShortcut(ShortcutKind::StartMenu, "Tool", {target.c_str()});
    deleteShortcut(ShortcutKind::StartMenu, "Tool");
    // One box each from shortcutExists, createShortcut and deleteShortcut. A second report from
    // inside any of them would make the count four or more.
    EXPECT_EQ(boxes().size(), 3u);
    EXPECT_FALSE(fileExists(zorvatek.c_str()));
    // Unlike shortcutPath, programsFolder leaves the caller's buffer as it was when it fails, and
    // it shows no box: TearDown would report one.
    char folder[MAX_PATH] = "unchanged";
    setShellFolder("Programs", nullptr);
    EXPECT_EQ(programsFolder(folder, sizeof folder, 0), 0);
    EXPECT_STREQ(folder, "unchanged");
    // A last argument of 1 asks for the all users' folder, which still resolves while the user's
    // own Programs value is missing.
    EXPECT_EQ(programsFolder(folder, sizeof folder, 1), 1);
    EXPECT_EQ(folder, commonZorvatek);
}

TEST_F(Shortcuts, PathThatWouldNotFitIsRefusedNotCut)
{
    // MAX_PATH is 260 and counts the terminator. With a folder path of 50 characters the name gets
    // 206, and 50 + 206 + 4 for ".lnk" is 260 characters, which leaves no room for the terminator.
    // One character less gives 259, the longest path that fits.
    std::string longName(MAX_PATH - zorvatek.size() - 4, 'n');  // one too many with ".lnk"
    char path[MAX_PATH];
    EXPECT_EQ(shortcutPath(ShortcutKind::StartMenu, longName.c_str(), path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(boxes(), std::vector<std::string>{"Pellido Error|Invalid shortcut: " + longName});
    longName.pop_back();
    EXPECT_EQ(shortcutPath(ShortcutKind::StartMenu, longName.c_str(), path), 1);
    EXPECT_EQ(std::string(path).size(), static_cast<size_t>(MAX_PATH - 1));
}

TEST_F(Shortcuts, LinkFieldsReadBackThroughTheLinkObject)
{
    // No such file is created: the link only records the icon's path, so the file need not exist.
    std::string icons = scratch + "icons.dll";
    struct Case {
        ShortcutKind kind;
        const char* name;
        const char* description;
        const char* arguments;
        const char* workingDirectory;
        const char* iconFile;
        DWORD iconIndex;
        DWORD show;
        // This differs from iconFile when an index is given without a file: the target then serves
        // as the icon file, as in the first case with index 2. No file and index 0 leave the icon
        // location empty.
        std::string expectedIcon;  // empty: no icon location set
        int expectedIndex;
    } cases[] = {
        {ShortcutKind::StartMenu, "Pellido\\Check for updates", "Check for updates on the Zorvatek web site",
         "-update", nullptr, nullptr, 2, 1, target, 2},
        {ShortcutKind::StartMenu, "Pellido\\Install more", "Install more Zorvatek programs", nullptr, nullptr,
         nullptr, 0, 1, "", 0},
        {ShortcutKind::AutoStart, "Tool", "Line one\r\nline two", nullptr, nullptr, nullptr, 0, 7, "", 0},
        {ShortcutKind::QuickLaunch, "Tool", nullptr, "-a \"b c\"", "C:\\work dir", icons.c_str(), 0, 1, icons, 0},
        {ShortcutKind::StartMenu, "Tool", nullptr, nullptr, "C:\\work dir", icons.c_str(), 5, 1, icons, 5},
    };
    for (const Case& c : cases) {
        // The braces fill a ShortcutLink by position: target, description, arguments, working
        // directory, icon file, icon index, show command.
        createShortcut(c.kind, c.name,
                       {target.c_str(), c.description, c.arguments, c.workingDirectory, c.iconFile,
                        c.iconIndex, c.show});
        char path[MAX_PATH];
        ASSERT_EQ(shortcutPath(c.kind, c.name, path), 1);
        ASSERT_EQ(shortcutExists(c.kind, c.name), 1) << path;
        LinkFields link = readShellLink(path);
        // The checks below mean nothing for a link that did not load, so the test stops here;
        // TearDown still runs.
        ASSERT_TRUE(link.loaded) << path;
        EXPECT_EQ(link.target, target) << c.name;
        EXPECT_EQ(link.arguments, c.arguments ? c.arguments : "") << c.name;
        EXPECT_EQ(link.workingDirectory, c.workingDirectory ? c.workingDirectory : "") << c.name;
        EXPECT_EQ(link.description, c.description ? c.description : "") << c.name;
        EXPECT_EQ(link.iconFile, c.expectedIcon) << c.name;
        EXPECT_EQ(link.iconIndex, c.expectedIndex) << c.name;
        // Wine's link object reads every show command back as 1, though the
        // file keeps it: there the file's header is read (its field at 60).
        int show = link.showCommand;
        if (runningUnderWine()) {
            std::string bytes = readFile(path);
            // The field takes bytes 60 to 63, so 64 bytes are the least that can be copied from
            // without reading past the end.
            ASSERT_GE(bytes.size(), 64u) << c.name;
            DWORD stored = 0;
            std::memcpy(&stored, bytes.data() + 60, sizeof stored);
            show = static_cast<int>(stored);
        }
        EXPECT_EQ(show, static_cast<int>(c.show)) << c.name;
    }
}

// The link's last write time, and a way to set it back to a day long past.
FILETIME lastWriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// Setting the time far back makes a rewrite visible even when both writes fall within the same
// clock step.
void ageFile(const std::string& path)
{
    // The fields are year, month, day of week, day, hour, minute, second and millisecond, so this
    // is 3 February 2001, 04:05:06. The conversion ignores the day of week, so 0 will do.
    SYSTEMTIME day = {2001, 2, 0, 3, 4, 5, 6, 0};
    FILETIME old;
    SystemTimeToFileTime(&day, &old);
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // A failed ASSERT in a helper returns from the helper only; the calling test is marked failed
    // but goes on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    // The two null pointers leave the creation and last access times as they are.
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);
}

// A link already saying every field is left alone; one that differs in any
// field, the show command included, is written again with the new fields.
TEST_F(Shortcuts, LinkAlreadySayingEveryFieldIsNotWrittenAgain)
{
    std::string icons = scratch + "icons.dll";
    std::string other = scratch + "other.exe";
    writeFile(other, "MZ");
    const ShortcutLink full = {target.c_str(), "Tip", "-a \"b c\"", "C:\\work dir", icons.c_str(), 3, 7};
    const ShortcutLink bare = {target.c_str(), nullptr, nullptr, nullptr, nullptr, 0, 1};
    // No icon file but a nonzero index means the target's own icon. The stored link then names the
    // target as its icon file, and the comparison must still see the two as equal.
    const ShortcutLink targetIcon = {target.c_str(), "Tip", nullptr, nullptr, nullptr, 2, 1};
    struct Case {
        const char* what;
        ShortcutLink before, after;
        bool rewritten;
    } cases[] = {
        {"all fields the same", full, full, false},
        {"no optional field", bare, bare, false},
        {"the target's own icon", targetIcon, targetIcon, false},
        {"target", full, {other.c_str(), "Tip", "-a \"b c\"", "C:\\work dir", icons.c_str(), 3, 7}, true},
        {"description", full, {target.c_str(), "Tip2", "-a \"b c\"", "C:\\work dir", icons.c_str(), 3, 7}, true},
        {"description dropped", full, {target.c_str(), nullptr, "-a \"b c\"", "C:\\work dir", icons.c_str(), 3, 7}, true},
        {"arguments", full, {target.c_str(), "Tip", "-a", "C:\\work dir", icons.c_str(), 3, 7}, true},
        {"directory", full, {target.c_str(), "Tip", "-a \"b c\"", "C:\\other", icons.c_str(), 3, 7}, true},
        {"icon file", full, {target.c_str(), "Tip", "-a \"b c\"", "C:\\work dir", other.c_str(), 3, 7}, true},
        {"icon index", full, {target.c_str(), "Tip", "-a \"b c\"", "C:\\work dir", icons.c_str(), 4, 7}, true},
        {"icon dropped", targetIcon, {target.c_str(), "Tip", nullptr, nullptr, nullptr, 0, 1}, true},
        {"show command", full, {target.c_str(), "Tip", "-a \"b c\"", "C:\\work dir", icons.c_str(), 3, 1}, true},
        {"a short description that starts the same", full,
         {target.c_str(), "Ti", "-a \"b c\"", "C:\\work dir", icons.c_str(), 3, 7}, true},
    };
    std::string path = startup + "Tool.lnk";
    for (const Case& c : cases) {
        const ShortcutLink& b = c.before;
        const ShortcutLink& a = c.after;
        // The link of the previous case is still there, so this call may replace it or leave it.
        // Either is fine, since the time is set back only afterwards.
        createShortcut(ShortcutKind::AutoStart, "Tool", b);
        ageFile(path);
        // Read back from the file and not taken from the constant, so any rounding by the file
        // system is in both times compared below.
        FILETIME aged = lastWriteTime(path);
        createShortcut(ShortcutKind::AutoStart, "Tool", a);
        FILETIME now = lastWriteTime(path);
        EXPECT_EQ(CompareFileTime(&aged, &now) != 0, c.rewritten) << c.what;
        // The fields are checked for untouched links too. In the dropped cases the null has to
        // clear the old text, and the icon index has to go from 2 back to 0.
        LinkFields link = readShellLink(path);
        EXPECT_EQ(link.target, a.target) << c.what;
        EXPECT_EQ(link.description, a.description ? a.description : "") << c.what;
        EXPECT_EQ(link.arguments, a.arguments ? a.arguments : "") << c.what;
        EXPECT_EQ(link.workingDirectory, a.workingDirectory ? a.workingDirectory : "") << c.what;
        EXPECT_EQ(link.iconIndex, static_cast<int>(a.iconIndex)) << c.what;
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Shortcuts, SubFolderCreatedExistingLinkReplacedAndDeleted)
{
    EXPECT_FALSE(fileExists(zorvatek.c_str()));
    ShortcutLink uninstall = {target.c_str(), "Uninstall Pellido and all Zorvatek programs", "-uninstall"};
    // An index without an icon file gives this link an icon location, which the replacement below
    // must not inherit.
    uninstall.iconIndex = 1;
    createShortcut(ShortcutKind::StartMenu, "Pellido\\Uninstall", uninstall);
    std::string path = zorvatek + "Pellido\\Uninstall.lnk";
    ASSERT_TRUE(fileExists(path.c_str()));

    std::string other = scratch + "other.exe";
    writeFile(other, "MZ");
    // Only the target is given, so the old "-uninstall" argument and the icon must be gone: a
    // second create replaces the link and does not merge into it.
    createShortcut(ShortcutKind::StartMenu, "Pellido\\Uninstall", {other.c_str()});
    LinkFields link = readShellLink(path);
    EXPECT_EQ(link.target, other);
    EXPECT_EQ(link.arguments, "");
    EXPECT_EQ(link.iconFile, "");

    deleteShortcut(ShortcutKind::StartMenu, "Pellido\\Uninstall");
    EXPECT_FALSE(fileExists(path.c_str()));
    EXPECT_EQ(shortcutExists(ShortcutKind::StartMenu, "Pellido\\Uninstall"), 0);
    deleteShortcut(ShortcutKind::StartMenu, "Pellido\\Uninstall");  // already gone: no message
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Shortcuts, UnknownKindWritesNothing)
{
    createShortcut(unknownKind, "Tool", {target.c_str()});
    EXPECT_EQ(boxes(), std::vector<std::string>{"Pellido Error|Invalid shortcut: ?"});
    // Covers the folders of all three known kinds, so a link written under a wrong kind would show
    // up; fileExists answers for directories as well.
    for (const std::string& folder : {zorvatek, startup, quickLaunch})
        EXPECT_FALSE(fileExists(folder.c_str())) << folder;
}

TEST_F(Shortcuts, UrlShortcutBytesInStartMenuAndBesideAFile)
{
    const char* path = createUrlShortcut("https://www.example.test/Pellido/help.html", "Pellido\\Help", 1);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), zorvatek + "Pellido\\Help.url");
    // The bytes are compared exactly: CR LF after the section line and no line end after the URL.
    EXPECT_EQ(readFile(zorvatek + "Pellido\\Help.url"),
              "[InternetShortcut]\r\nURL=https://www.example.test/Pellido/help.html");

    // Without the flag the name is a full path without extension; an existing
    // longer file is overwritten whole.
    std::string besideExe = scratch + "install\\Pellido_x64";
    ensureParentDirectory((besideExe + ".url").c_str());
    writeFile(besideExe + ".url", std::string(500, 'x'));
    path = createUrlShortcut("http://host/Pellido", besideExe.c_str(), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), besideExe + ".url");
    EXPECT_EQ(readFile(besideExe + ".url"), "[InternetShortcut]\r\nURL=http://host/Pellido");

    // The previous result passed back as the name: copied before it is reused.
    std::string again = path;
    path = createUrlShortcut("http://h/x", again.c_str(), 0);
    ASSERT_NE(path, nullptr);
    // The extension is appended without looking at the name, so a name that already ends in ".url"
    // becomes ".url.url".
    EXPECT_EQ(std::string(path), again + ".url");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Shortcuts, UrlShortcutFailuresAreReported)
{
    // A directory in the file's place cannot be opened for writing.
    std::string blocked = scratch + "blocked";
    ensureDirectoryChain((blocked + ".url").c_str());
    EXPECT_EQ(createUrlShortcut("http://host/x", blocked.c_str(), 0), nullptr);
    // A full disk: the file opens, its text does not fit, and no cut file stays.
    std::string disk = scratch + "disk\\";
    // Without the small disk the write would simply succeed, so the checks that follow need it in
    // place.
    ASSERT_TRUE(makeFullDisk(disk));
    std::string full = disk + "Pellido_x64";
    EXPECT_EQ(createUrlShortcut("http://host/x", full.c_str(), 0), nullptr);
    EXPECT_FALSE(fileExists((full + ".url").c_str()));
    // The disk sits inside the scratch directory, so it is taken away before TearDown deletes that
    // tree.
    EXPECT_TRUE(removeFullDisk(disk));
    // Without a Programs folder the file must not land in the current directory.
    setShellFolder("Programs", nullptr);
    EXPECT_EQ(createUrlShortcut("http://host/x", "Zorvatek Home", 1), nullptr);
    EXPECT_FALSE(fileExists("Zorvatek Home.url"));
    // The three failures are collected together, in call order. The last one names the shortcut as
    // it was passed in, since there was no folder to build a full path from.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Pellido Error|Failed to create URL shortcut: " + blocked + ".url",
                           "Pellido Error|Failed to create URL shortcut: " + full + ".url",
                           "Pellido Error|Failed to create URL shortcut: Zorvatek Home"}));
}

TEST_F(Shortcuts, RemoveStartMenuFolderUserAndAllUsersBranches)
{
    // Puts two files under each Zorvatek folder, one directly and one in a sub-folder. It runs
    // again before the second removal because the first has already deleted part of them.
    auto fill = [&]() {
        for (const std::string& file : {zorvatek + "Tool.lnk", zorvatek + "Pellido\\Help.url",
                                        commonZorvatek + "Old.lnk", commonZorvatek + "Sub\\x.lnk"}) {
            ensureParentDirectory(file.c_str());
            writeFile(file, "x");
        }
    };

    // With a sub-folder: only that one of the user's, but all users' whole folder.
    fill();
    removeStartMenuFolder("Pellido");
    EXPECT_FALSE(fileExists((zorvatek + "Pellido").c_str()));
    EXPECT_TRUE(fileExists((zorvatek + "Tool.lnk").c_str()));
    EXPECT_FALSE(fileExists(commonZorvatek.c_str()));
    EXPECT_TRUE(fileExists((scratch + "CommonPrograms").c_str()));

    // Without: both Zorvatek folders, nothing above them.
    fill();
    removeStartMenuFolder(nullptr);
    EXPECT_FALSE(fileExists(zorvatek.c_str()));
    EXPECT_FALSE(fileExists(commonZorvatek.c_str()));
    EXPECT_TRUE(fileExists((scratch + "Programs").c_str()));

    // Neither there: nothing happens, nothing is shown.
    removeStartMenuFolder(nullptr);
    // Both folders are already gone, so this also covers naming a sub-folder whose parent does not
    // exist.
    removeStartMenuFolder("Pellido");
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
