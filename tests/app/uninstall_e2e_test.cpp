// "-uninstall" of the real program on an installed profile: the confirmation
// answered from outside, then what is left of settings, shortcuts,
// registration and files; and the two ways the hand-over can fail.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "program/install_files.h"
#include "resource.h"
#include "support/pellido_e2e.h"
#include "support/scenario.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "support/web_server.h"
#include "support/zip_kit.h"
#include "util/files.h"
#include "util/sha256.h"

namespace {

const char* const uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido";

void writeKeyValue(const char* path, const char* name, const char* text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
        RegCloseKey(key);
    }
}

std::string registryValue(const char* key, const char* name)
{
    char data[1024] = "";
    DWORD size = sizeof data;
    if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

std::string shellFolder(int id)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// A profile on which Pellido and two tools are installed: Alpha with its
// Startup and Quick Launch shortcuts, Beta whose Startup shortcut exists
// though its catalogue line turns the flag off: it goes with its tool all
// the same. A Startup shortcut of the user's own stays.
struct Installed {
    std::string dir, exe;
    std::vector<std::string> removed, kept;
};

Installed makeInstalled()
{
    Installed installed;
    installed.dir = programFilesDirectory() + "\\Zorvatek\\";
    setPellidoSetting("InstallDir", installed.dir);
    installed.exe = placeProgram(installed.dir,
                                 "name=Alpha\nsource=a.zip\ndestination=Alpha\nmenu=alpha.exe\n"
                                 "name=Beta\nsource=b.zip\ndestination=Beta\nmenu=beta.exe\nautostart=N\n");
    setPellidoSetting("installed__Alpha", "Mon, 01 Jan 2024 10:00:00 GMT");
    setPellidoSetting("installed__Beta", "Mon, 01 Jan 2024 10:00:00 GMT");
    writeKeyValue(uninstallKey, "DisplayName", "Pellido");
    writeKeyValue("Software\\Zorvatek\\Alpha", "Colour", "blue");

    std::string startup = shellFolder(CSIDL_STARTUP) + "\\";
    std::string quickLaunch = shellFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch\\";
    installed.removed = {zorvatekStartMenu() + "Alpha.lnk", zorvatekStartMenu() + "Pellido\\Uninstall.lnk",
                         startup + "Alpha.lnk", startup + "Pellido Check for updates.lnk",
                         quickLaunch + "Alpha.lnk", startup + "Beta.lnk"};
    installed.kept = {startup + "Unrelated.lnk"};
    for (const std::string& file : {installed.dir + "Alpha\\alpha.exe", installed.dir + "Beta\\beta.exe"})
        installed.removed.push_back(file);
    for (const std::vector<std::string>* files : {&installed.removed, &installed.kept})
        for (const std::string& file : *files) {
            ensureParentDirectory(file.c_str());
            writeFile(file, "x");
        }
    return installed;
}

// Starts "-uninstall" from the installation directory and answers the
// confirmation; the program's exit code.
long uninstall(const Installed& installed, int answer, bool removeSettings)
{
    StartedProgram program = startPellido(installed.exe, "-uninstall");
    HWND dialog = waitForWindow("Uninstall Pellido", program.id, 20000);
    EXPECT_NE(dialog, nullptr);
    if (!dialog)
        return waitForExit(program, 0);
    std::vector<std::string> texts = staticTexts(dialog);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Are you sure that you want to remove Pellido and all currently installed Zorvatek programs?"),
              texts.end());
    EXPECT_EQ(controlText(dialog, IDC_REMOVE_SETTINGS), "&Remove all Zorvatek program settings");
    EXPECT_FALSE(isChecked(dialog, IDC_REMOVE_SETTINGS));
    setChecked(dialog, IDC_REMOVE_SETTINGS, removeSettings);
    pressButton(dialog, answer);
    return waitForExit(program);
}

}  // namespace

TEST(Uninstall, CancelEndsWithOneAndRemovesNothing)
{
    Installed installed = makeInstalled();
    EXPECT_EQ(uninstall(installed, IDCANCEL, true), 1);
    EXPECT_EQ(pellidoSetting("installed__Alpha"), "Mon, 01 Jan 2024 10:00:00 GMT");
    EXPECT_TRUE(keyExists(uninstallKey));
    EXPECT_TRUE(keyExists("Software\\Zorvatek\\Alpha"));
    for (const std::vector<std::string>* files : {&installed.removed, &installed.kept})
        for (const std::string& file : *files)
            EXPECT_TRUE(fileExists(file.c_str())) << file;
    EXPECT_TRUE(fileExists(installed.exe.c_str()));
}

TEST(Uninstall, OkRemovesEverythingOfTheProgramAndTheToolSettingsOnlyWhenTicked)
{
    for (bool removeSettings : {false, true}) {
        Installed installed = makeInstalled();
        EXPECT_EQ(uninstall(installed, IDOK, removeSettings), 0) << removeSettings;
        EXPECT_FALSE(keyExists("Software\\Ondravel\\Pellido")) << removeSettings;
        EXPECT_FALSE(keyExists(uninstallKey)) << removeSettings;
        EXPECT_EQ(keyExists("Software\\Zorvatek\\Alpha"), !removeSettings);
        EXPECT_FALSE(fileExists(zorvatekStartMenu().c_str())) << removeSettings;
        for (const std::string& file : installed.kept)
            EXPECT_TRUE(fileExists(file.c_str())) << file;
        // The interpreter goes on after the program has ended. Under Wine it
        // leaves the emptied directory itself (it holds the batch file open
        // while it removes the tree); on Windows the directory goes too.
        EXPECT_TRUE(waitUntil([&] { return emptyOrGone(installed.dir); }, 20000)) << removeSettings;
        for (const std::string& file : installed.removed)
            EXPECT_FALSE(fileExists(file.c_str())) << file;
        RemoveDirectoryA(installed.dir.c_str());
    }
}

TEST(Uninstall, WithoutAWayToHandOverNothingIsRemovedAndTheRunEndsWithOne)
{
    struct {
        const char* label;
        bool withoutComspec;
        bool unwritableDirectory;
    } cases[] = {
        {"no ComSpec", true, false},
        {"batch file cannot be written", false, true},
    };
    for (const auto& c : cases) {
        Installed installed = makeInstalled();
        char comspec[MAX_PATH] = "";
        GetEnvironmentVariableA("ComSpec", comspec, ARRAYSIZE(comspec));
        if (c.withoutComspec)
            SetEnvironmentVariableA("ComSpec", nullptr);
        if (c.unwritableDirectory) {
            ASSERT_TRUE(makeUnwritable(installed.dir)) << c.label;
        }
        StartedProgram program = startPellido(installed.exe, "-uninstall");
        SetEnvironmentVariableA("ComSpec", comspec);
        // Refused before the confirmation: nothing is asked, nothing goes.
        HWND box = waitForWindow("Pellido Error", program.id, 20000);
        ASSERT_NE(box, nullptr) << c.label;
        EXPECT_FALSE(windowShown("Uninstall Pellido", program.id)) << c.label;
        EXPECT_EQ(messageBoxText(box), "Failed to remove program directory") << c.label;
        pressButton(box, IDOK);
        EXPECT_EQ(finishAtLogOk(program), 1) << c.label << ": an uninstallation that could not be done";
        EXPECT_EQ(pellidoSetting("installed__Alpha"), "Mon, 01 Jan 2024 10:00:00 GMT") << c.label;
        EXPECT_TRUE(keyExists(uninstallKey)) << c.label;
        for (const std::vector<std::string>* files : {&installed.removed, &installed.kept})
            for (const std::string& file : *files)
                EXPECT_TRUE(fileExists(file.c_str())) << c.label << ": " << file;
        EXPECT_TRUE(fileExists(installed.exe.c_str())) << c.label;
        if (c.unwritableDirectory)
            runLinuxCommand("chattr -i " + shellQuoted(unixPath(installed.dir)));
    }
}

namespace {

// The titles of the windows `program` showed until it ended (sampled every
// 10 ms: the log, a confirmation or a box lives far longer); its exit code.
struct QuietRun {
    long exitCode;
    std::vector<std::string> shown;
};

QuietRun runWatched(const std::string& commandLine)
{
    QuietRun run;
    StartedProgram program = startProgram(commandLine);
    struct Watch {
        DWORD id;
        std::vector<std::string>* shown;
    } watch = {program.id, &run.shown};
    auto note = [](HWND window, LPARAM data) -> BOOL {
        auto* w = reinterpret_cast<Watch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == w->id && IsWindowVisible(window)) {
            std::string title = windowText(window);
            if (std::find(w->shown->begin(), w->shown->end(), title) == w->shown->end())
                w->shown->push_back(title);
        }
        return TRUE;
    };
    // Pressed nowhere: a box would keep the program waiting until the timeout.
    for (int i = 0; i < 3000 && WaitForSingleObject(program.process, 10) == WAIT_TIMEOUT; ++i)
        EnumWindows(note, reinterpret_cast<LPARAM>(&watch));
    run.exitCode = waitForExit(program, 0);
    return run;
}

}  // namespace

// The quiet command of the system's list, as deployment tools run it: no
// confirmation, no window, no box; 0 when the removal was handed over, 1 when
// it could not be done, with nothing removed then.
TEST(Uninstall, QuietRemovesEverythingWithoutAnyWindowOrEndsWithOne)
{
    Installed installed = makeInstalled();
    QuietRun done = runWatched("\"" + installed.exe + "\" -uninstall -silent");
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_TRUE(done.shown.empty()) << done.shown.front();
    EXPECT_FALSE(keyExists("Software\\Ondravel\\Pellido"));
    EXPECT_FALSE(keyExists(uninstallKey));
    EXPECT_TRUE(keyExists("Software\\Zorvatek\\Alpha")) << "the tools' own settings are kept, as unticked";
    EXPECT_FALSE(fileExists(zorvatekStartMenu().c_str()));
    EXPECT_TRUE(waitUntil([&] { return emptyOrGone(installed.dir); }, 20000));
    for (const std::string& file : installed.removed)
        EXPECT_FALSE(fileExists(file.c_str())) << file;
    for (const std::string& file : installed.kept)
        EXPECT_TRUE(fileExists(file.c_str())) << file;
    RemoveDirectoryA(installed.dir.c_str());

    // Nothing installed: nothing to remove, and the program does not install
    // itself on the way.
    CreateDirectoryA("C:\\Downloads", nullptr);
    std::string elsewhere = placeProgram("C:\\Downloads\\", "name=Alpha\nsource=a.zip\n");
    QuietRun notInstalled = runWatched("\"" + elsewhere + "\" -uninstall -silent");
    EXPECT_EQ(notInstalled.exitCode, 1);
    EXPECT_TRUE(notInstalled.shown.empty()) << notInstalled.shown.front();
    EXPECT_FALSE(keyExists("Software\\Ondravel\\Pellido"));
    EXPECT_FALSE(fileExists(installed.dir.c_str()));

    // No interpreter to hand the directory to: refused before anything goes.
    Installed again = makeInstalled();
    char comspec[MAX_PATH] = "";
    GetEnvironmentVariableA("ComSpec", comspec, ARRAYSIZE(comspec));
    SetEnvironmentVariableA("ComSpec", nullptr);
    QuietRun refused = runWatched("\"" + again.exe + "\" -uninstall -silent");
    SetEnvironmentVariableA("ComSpec", comspec);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.shown.empty()) << refused.shown.front();
    EXPECT_EQ(pellidoSetting("installed__Alpha"), "Mon, 01 Jan 2024 10:00:00 GMT");
    EXPECT_TRUE(keyExists(uninstallKey));
    for (const std::string& file : again.removed)
        EXPECT_TRUE(fileExists(file.c_str())) << file;
}

// A tool the program installed that the catalogue no longer lists goes with
// the uninstall like a listed one, interactive or quiet: its recorded folder
// and its Startup and Quick Launch shortcuts. One an earlier version
// installed recorded no folder; its shortcuts go all the same.
TEST(Uninstall, RemovesTheToolsTheCatalogueNoLongerLists)
{
    for (bool quiet : {false, true}) {
        Installed installed = makeInstalled();
        std::string startup = shellFolder(CSIDL_STARTUP) + "\\";
        std::string quickLaunch = shellFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch\\";
        setPellidoSetting("installed__Retired", "Mon, 01 Jan 2024 10:00:00 GMT");
        setPellidoSetting("folder__Retired", installed.dir + "Retired\\");
        setPellidoSetting("installed__Ancient", "Mon, 01 Jan 2020 10:00:00 GMT");
        std::vector<std::string> removed = {installed.dir + "Retired\\tool.exe", installed.dir + "Retired\\data\\x.cfg",
                                            startup + "Retired.lnk", quickLaunch + "Retired.lnk",
                                            startup + "Ancient.lnk"};
        for (const std::string& file : removed) {
            ensureParentDirectory(file.c_str());
            writeFile(file, "x");
        }
        long exitCode = quiet ? runWatched("\"" + installed.exe + "\" -uninstall -silent").exitCode
                              : uninstall(installed, IDOK, false);
        EXPECT_EQ(exitCode, 0) << quiet;
        EXPECT_TRUE(waitUntil([&] { return emptyOrGone(installed.dir); }, 20000)) << quiet;
        for (const std::string& file : removed)
            EXPECT_FALSE(fileExists(file.c_str())) << quiet << ": " << file;
        for (const std::string& file : installed.kept)
            EXPECT_TRUE(fileExists(file.c_str())) << quiet << ": " << file;
        RemoveDirectoryA(installed.dir.c_str());
    }
}

namespace {

// The names of the entries directly in `dir`, files and folders alike.
std::vector<std::string> entriesIn(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((dir + "*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        return names;
    do
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0)
            names.push_back(found.cFileName);
    while (FindNextFileA(listing, &found));
    FindClose(listing);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Every file and folder of the installation directory's own table, as a run
// may leave them (a stopped update's staging with a swap set aside in it
// among them), goes with the uninstall and nothing else does: a file of the
// user's stays, byte for byte.
TEST(Uninstall, RemovesExactlyTheProgramsOwnFilesAndKeepsTheUsers)
{
    Installed installed = makeInstalled();
    for (size_t i = 0; i < installFileCount; ++i) {
        std::string path = installed.dir + installFiles[i].name;
        if (installFiles[i].removal == Removal::treeRemoved)
            path += "\\stuck-1\\old\\alpha.exe";
        ensureParentDirectory(path.c_str());
        if (!fileExists(path.c_str()))
            writeFile(path, "left by a run");
    }
    const std::string mine = "the user's own notes\r\n";
    writeFile(installed.dir + "notes.txt", mine);

    QuietRun done = runWatched("\"" + installed.exe + "\" -uninstall -silent");
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_TRUE(done.shown.empty()) << done.shown.front();
    EXPECT_TRUE(waitUntil([&] { return entriesIn(installed.dir) == std::vector<std::string>{"notes.txt"}; }, 20000));
    for (const std::string& name : entriesIn(installed.dir))
        EXPECT_EQ(name, "notes.txt") << "left behind";
    EXPECT_EQ(readFile(installed.dir + "notes.txt"), mine);
}

// A run started while the confirmation is open waits before it installs
// anything; once the uninstall is done it finds the program gone and leaves
// it so: no registration, settings or Start menu entries come back.
TEST(Uninstall, ARunThatWaitedBehindItTouchesNothing)
{
    Installed installed = makeInstalled();
    StartedProgram program = startPellido(installed.exe, "-uninstall");
    HWND dialog = waitForWindow("Uninstall Pellido", program.id, 20000);
    ASSERT_NE(dialog, nullptr);
    StartedProgram waiting = startPellido(installed.exe, "-update");
    HWND waitingLog = waitForWindow("Pellido", waiting.id, 20000);
    ASSERT_NE(waitingLog, nullptr);
    EXPECT_TRUE(waitUntil([&] { return logText(waiting.id).find("Waiting for another Pellido") != std::string::npos; },
                          20000));
    pressButton(dialog, IDOK);
    EXPECT_EQ(waitForExit(program), 0);

    startAnsweringMessageBoxes(IDCANCEL, true);
    EXPECT_TRUE(waitUntil([&] { return controlText(waitingLog, IDCANCEL) == "Ok"; }, 30000));
    EXPECT_NE(logText(waiting.id).find("Pellido was uninstalled meanwhile; nothing was done."), std::string::npos)
        << logText(waiting.id);
    EXPECT_EQ(finishAtLogOk(waiting), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_FALSE(keyExists("Software\\Ondravel\\Pellido"));
    EXPECT_FALSE(keyExists(uninstallKey));
    EXPECT_FALSE(fileExists(zorvatekStartMenu().c_str()));
    EXPECT_TRUE(waitUntil([&] { return emptyOrGone(installed.dir); }, 20000));
}

namespace {

// Where a user installs: the proposed directory below Program Files, typed
// ones with the characters the interpreter treats specially, letters outside
// ASCII that the ANSI code page holds, and a folder of the user's own.
struct InstallPlace {
    const char* label;
    std::string dir;                  // ends in a backslash; its parent exists before the start
    std::vector<std::string> userFiles;  // relative to dir, there before the installation
};

std::ostream& operator<<(std::ostream& out, const InstallPlace& place) { return out << place.label; }

std::vector<InstallPlace> installPlaces()
{
    return {
        {"ProgramFiles", "", {}},
        {"Ampersand", "C:\\R&D\\Zorvatek\\", {}},
        {"Parentheses", "C:\\Tools (x86)\\Zorvatek\\", {}},
        {"Percent", "C:\\100% Tools\\Zorvatek\\", {}},
        {"AnsiLetters", "C:\\J\xF6rg M\xFC" "ller\\Zorvatek\\", {}},
        {"UsersFolder", "C:\\Stuff\\", {"notes.txt", "Alpha.txt", "photos\\cat.jpg", "Pellido.ini"}},
    };
}

class UninstallPlaces : public ::testing::TestWithParam<InstallPlace> {};

// The files a directory holds, below it, as sorted relative paths.
std::vector<std::string> fileNamesBelow(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& file : filesBelow(dir))
        names.push_back(file.first);
    return names;
}

}  // namespace

// Installed through the dialogs as a user does, then uninstalled by the
// command the system's list of programs runs: the directory goes (Wine leaves
// it empty, see above) or keeps exactly the user's files, and nothing but the
// batch file runs: a trap program where the old unquoted hand-over split the
// path ("C:\R" of "C:\R&D\...") is never started.
TEST_P(UninstallPlaces, InstalledAndUninstalledFromTheSystemsList)
{
    InstallPlace place = GetParam();
    if (place.dir.empty())
        place.dir = programFilesDirectory() + "\\Zorvatek\\";
    WebServerPtr site = startWebServer();
    ASSERT_TRUE(site);
    WebObject archive;
    archive.body = buildZip({ZipEntry("tool.exe", "Alpha program"), ZipEntry("sub\\readme.txt", "Alpha")});
    archive.lastModified = "Mon, 05 Jan 2026 10:00:00 GMT";
    serveObject(site.get(), "tools/alpha.zip", archive);

    const std::string parent = place.dir.substr(0, place.dir.find_last_of('\\', place.dir.size() - 2) + 1);
    ASSERT_TRUE(ensureDirectoryChain(parent.c_str())) << parent;
    for (const std::string& file : place.userFiles) {
        ensureParentDirectory((place.dir + file).c_str());
        writeFile(place.dir + file, "the user's " + file);
    }
    const std::string trapped = "C:\\trapped.txt";
    writeFile("C:\\R.bat", "echo ran > " + trapped + "\r\n");

    // Signed, so the entry names its archive's checksum: the site is plain HTTP.
    Sha256 digest;
    unsigned char value[sha256Size];
    char checksum[2 * sha256Size + 1] = "";
    ASSERT_TRUE(sha256Begin(digest) && sha256Add(digest, archive.body.data(), archive.body.size()) &&
                sha256End(digest, value));
    sha256Text(value, checksum);
    const std::string catalogue = "site=" + std::string(webServerHost(site.get())) +
                                  "\nautoupdate=n\nname=Alpha\nsource=tools/alpha.zip\ndestination=Alpha\n"
                                  "menu=tool.exe\nsha256=" + checksum + "\n";
    CreateDirectoryA("C:\\Downloads", nullptr);
    StartedProgram install = startPellido(placeProgram("C:\\Downloads\\", catalogue.c_str()));
    HWND ask = waitForWindow("Install Pellido", install.id, 20000);
    ASSERT_NE(ask, nullptr);
    SendMessageA(GetDlgItem(ask, IDC_INSTALL_DIR), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(place.dir.c_str()));
    pressButton(ask, IDOK);
    HWND selection = selectionDialog(install);
    ASSERT_NE(selection, nullptr);
    setChecked(selection, IDC_FIRST_PROGRAM_BOX, true);
    setChecked(selection, IDC_FIRST_PROGRAM_BOX + 1, true);
    startAnsweringMessageBoxes(IDCANCEL, true);
    pressButton(selection, IDOK);
    EXPECT_EQ(finishAtLogOk(install), 0);
    std::vector<std::string> installBoxes = stopAnsweringMessageBoxes();
    EXPECT_TRUE(installBoxes.empty()) << installBoxes.front();
    ASSERT_EQ(pellidoSetting("InstallDir"), place.dir);
    ASSERT_EQ(readFile(place.dir + "Alpha\\tool.exe"), "Alpha program");
    const std::string command = registryValue(uninstallKey, "UninstallString");
    EXPECT_EQ(command, "\"" + place.dir + "Pellido_x64.exe\" -uninstall");
    std::string startup = shellFolder(CSIDL_STARTUP) + "\\Alpha.lnk";
    EXPECT_TRUE(fileExists(startup.c_str()));

    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram uninstall = startProgram(command);
    HWND dialog = waitForWindow("Uninstall Pellido", uninstall.id, 20000);
    ASSERT_NE(dialog, nullptr);
    pressButton(dialog, IDOK);
    EXPECT_EQ(waitForExit(uninstall), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();

    std::vector<std::string> userFiles = place.userFiles;
    std::sort(userFiles.begin(), userFiles.end());
    EXPECT_TRUE(waitUntil([&] { return fileNamesBelow(place.dir) == userFiles; }, 20000))
        << "left: " << ::testing::PrintToString(fileNamesBelow(place.dir));
    for (const std::string& file : place.userFiles)
        EXPECT_EQ(readFile(place.dir + file), "the user's " + file);
    std::vector<std::string> expectedBoxes;
    if (!place.userFiles.empty())
        expectedBoxes.push_back("Pellido Error|The installation directory was kept, since it holds files that "
                                "Pellido did not install or could not remove:\n" + place.dir);
    EXPECT_EQ(boxes, expectedBoxes);
    EXPECT_FALSE(fileExists(trapped.c_str())) << readFile(trapped);
    EXPECT_FALSE(keyExists("Software\\Ondravel\\Pellido"));
    EXPECT_FALSE(keyExists(uninstallKey));
    EXPECT_FALSE(fileExists(startup.c_str()));
    EXPECT_FALSE(fileExists(zorvatekStartMenu().c_str()));
}

INSTANTIATE_TEST_SUITE_P(Directories, UninstallPlaces, ::testing::ValuesIn(installPlaces()),
                         [](const ::testing::TestParamInfo<InstallPlace>& param) { return param.param.label; });
