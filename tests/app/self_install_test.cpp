// The program installing itself, started as a user starts it on a profile of
// its own: where it proposes to go, what it copies, what it remembers and which
// Start menu entries it makes, and how it refuses what it cannot install.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "resource.h"
#include "support/pellido_e2e.h"
#include "support/scenario.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "util/files.h"

namespace {

const char catalogue[] = "name=Alpha\nsource=tools/alpha.zip\ndestination=Alpha\n";
const char fatalTitle[] = "Pellido Fatal Error|";
const char createFailed[] = "Failed to create installation directory: ";

std::string downloadFolder()
{
    return makeScratchDir("download");
}

// Whether the file holds the end-to-end executable byte for byte.
bool isTheProgram(const std::string& path)
{
    return readFile(path) == readFile(e2eProgram());
}

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The installation directory dialog of `program`, or null.
HWND installDialog(const StartedProgram& program)
{
    return waitForWindow("Install Pellido", program.id, 20000);
}

// Types `text` into the dialog's edit field as the user's choice.
void typeDirectory(HWND dialog, const std::string& text)
{
    SendMessageA(GetDlgItem(dialog, IDC_INSTALL_DIR), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// True when no installation directory dialog appears before the program
// selection or the end of the run.
bool neverAsks(StartedProgram& program)
{
    bool asked = false;
    waitUntil([&] {
        asked = asked || windowShown("Install Pellido", program.id);
        return asked || WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0 ||
               selectionDialog(program, 0) ||
               (waitForWindow("Pellido", program.id, 0) &&
                controlText(waitForWindow("Pellido", program.id, 0), IDCANCEL) == "Ok");
    }, 20000);
    return !asked;
}

}  // namespace

TEST(FirstStart, WritableProgramFilesIsProposedAndTheProgramInstallsThereWithItsStartMenuEntries)
{
    std::string downloads = downloadFolder();
    std::string exe = placeProgram(downloads, catalogue);
    std::string target = programFilesDirectory() + "\\Zorvatek\\";
    ASSERT_EQ(target, "C:\\Program Files\\Zorvatek\\");

    StartedProgram program = startPellido(exe);
    HWND dialog = installDialog(program);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(controlText(dialog, IDC_INSTALL_DIR), target);
    EXPECT_TRUE(saveWindowShot(dialog, "screenshots/install-directory-dialog.png"));
    pressButton(dialog, IDOK);
    EXPECT_EQ(finishAtLogOk(program), 0);

    EXPECT_TRUE(isTheProgram(target + "Pellido_x64.exe"));
    EXPECT_EQ(readFile(target + "Pellido.txt"), withSerial(catalogue));
    EXPECT_EQ(pellidoSetting("Version"), programVersion);
    EXPECT_EQ(pellidoSetting("InstallDir"), target);

    std::string menu = zorvatekStartMenu();
    std::string installed = target + "Pellido_x64.exe";
    struct Link {
        const char* name;
        const char* description;
        const char* arguments;
        const char* iconFile;
        int iconIndex;
    } links[] = {
        {"Pellido\\Check for updates.lnk", "Check for updates on the Zorvatek web site", "-update", installed.c_str(), 2},
        {"Pellido\\Install more.lnk", "Install more Zorvatek programs", "", "", 0},
        {"Pellido\\Uninstall.lnk", "Uninstall Pellido and all Zorvatek programs", "-uninstall", installed.c_str(), 1},
    };
    for (const Link& expected : links) {
        LinkFields link = readShellLink(menu + expected.name);
        ASSERT_TRUE(link.loaded) << expected.name;
        EXPECT_EQ(link.target, installed) << expected.name;
        EXPECT_EQ(link.arguments, expected.arguments) << expected.name;
        EXPECT_EQ(link.description, expected.description) << expected.name;
        EXPECT_EQ(link.workingDirectory, "") << expected.name;
        EXPECT_EQ(link.iconFile, expected.iconFile) << expected.name;
        EXPECT_EQ(link.iconIndex, expected.iconIndex) << expected.name;
    }
    // The catalogue is not read yet: the build's own home page host.
    EXPECT_EQ(readFile(menu + "Zorvatek Home.url"), std::string("[InternetShortcut]\r\nURL=http://") + builtInHome);
    EXPECT_EQ(readFile(menu + "Pellido\\Help.url"),
              std::string("[InternetShortcut]\r\nURL=http://") + updaterHost + "/Pellido/help.html");
}

TEST(FirstStart, UnwritableProgramFilesProposesTheProfileAndWhatCannotHoldTheProgramIsRefused)
{
    ASSERT_TRUE(makeUnwritable(programFilesDirectory()));
    std::string profile = userProfile();
    std::string downloads = downloadFolder();
    std::string exe = placeProgram(downloads, catalogue);
    // Relative directories would be made where the program starts: in this scenario.
    ASSERT_TRUE(SetCurrentDirectoryA(makeScratchDir("started-in").c_str()));
    // A parent with room for exactly one more level of the longest directory
    // that still takes "Pellido_x64.exe" within 259 characters.
    std::string longParent = "C:\\" + std::string(120, 'p');
    ASSERT_TRUE(CreateDirectoryA(longParent.c_str(), nullptr));
    std::string longest = longParent + "\\" + std::string(259 - 15 - 1 - longParent.size() - 1, 'q');
    ASSERT_EQ(longest.size() + 1 + 15, 259u);

    struct Case {
        const char* label;
        std::string typed;      // empty: Cancel
        std::string refused;    // the directory the fatal message names; empty: none
    } cases[] = {
        {"cancel", "", ""},
        {"missing parent", profile + "\\missing\\Zorvatek", profile + "\\missing\\Zorvatek\\"},
        {"relative", "tools", "tools\\"},
        {"relative upwards", "..\\x", "..\\x\\"},
        {"drive-relative", "C:tools", "C:tools\\"},
        {"one too long for the program", longest + "q", longest + "q\\"},
        {"260 characters typed", "C:\\" + std::string(257, 'a'), ""},
    };
    for (const Case& c : cases) {
        StartedProgram program = startPellido(exe);
        HWND dialog = installDialog(program);
        ASSERT_NE(dialog, nullptr) << c.label;
        EXPECT_EQ(controlText(dialog, IDC_INSTALL_DIR), profile + "\\Zorvatek") << c.label;
        startAnsweringMessageBoxes(IDCANCEL, true);
        if (c.typed.empty()) {
            pressButton(dialog, IDCANCEL);
        } else {
            typeDirectory(dialog, c.typed);
            pressButton(dialog, IDOK);
        }
        EXPECT_EQ(waitForExit(program), 1) << c.label;
        std::vector<std::string> boxes = stopAnsweringMessageBoxes();
        if (c.typed.empty()) {
            EXPECT_TRUE(boxes.empty()) << c.label;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.label;
            // A directory too long for the buffer is named as far as it fits.
            std::string named = c.refused.empty() ? c.typed.substr(0, 259) : c.refused;
            EXPECT_EQ(boxes[0], fatalTitle + std::string(createFailed) + named) << c.label;
        }
        EXPECT_EQ(pellidoSetting("InstallDir"), "<missing>") << c.label;
        EXPECT_EQ(pellidoSetting("Version"), "<missing>") << c.label;
    }
    EXPECT_FALSE(exists(profile + "\\Zorvatek"));
    EXPECT_FALSE(exists(zorvatekStartMenu()));

    // The longest directory that fits is taken.
    StartedProgram program = startPellido(exe);
    HWND dialog = installDialog(program);
    ASSERT_NE(dialog, nullptr);
    typeDirectory(dialog, longest);
    pressButton(dialog, IDOK);
    EXPECT_EQ(finishAtLogOk(program), 0);
    EXPECT_EQ(pellidoSetting("InstallDir"), longest + "\\");
    EXPECT_TRUE(isTheProgram(longest + "\\Pellido_x64.exe"));
    EXPECT_EQ(readFile(longest + "\\Pellido.txt"), withSerial(catalogue));
}

TEST(FirstStart, BrowseStartsAtTheProposalAndTheChosenFolderReplacesTheText)
{
    ASSERT_TRUE(makeUnwritable(programFilesDirectory()));
    // Wine's browser cannot select folders inside the profile directory (it
    // lands on "Documents"), so this user's profile is a plain directory.
    std::string profile = "C:\\Profiles\\tester";
    ASSERT_TRUE(ensureDirectoryChain((profile + "\\Zorvatek").c_str()));
    SetEnvironmentVariableA("USERPROFILE", profile.c_str());
    std::string exe = placeProgram(downloadFolder(), catalogue);

    StartedProgram program = startPellido(exe);
    HWND dialog = installDialog(program);
    ASSERT_NE(dialog, nullptr);
    typeDirectory(dialog, "C:\\elsewhere");  // the browser still starts at the proposal
    auto statusShows = [](HWND browser, const std::string& path, int timeoutMs) {
        return waitUntil([&] {
            for (const std::string& text : staticTexts(browser))
                if (text == path)
                    return true;
            return false;
        }, timeoutMs);
    };
    // Wine's browser drops its selection for its default folder when the shell
    // refreshes it while it opens (a busy machine, a new Wine session), so a
    // browser that shows some other folder is closed and opened again.
    HWND browser = nullptr;
    bool atProposal = false;
    for (int attempt = 0; attempt < 4 && !atProposal; ++attempt) {
        if (browser) {
            pressButton(browser, IDCANCEL);
            waitUntil([&] { return !IsWindow(browser); });
            EXPECT_EQ(controlText(dialog, IDC_INSTALL_DIR), "C:\\elsewhere");  // nothing chosen, nothing changed
        }
        pressButton(dialog, IDC_BROWSE);
        browser = waitForWindow("Browse for Folder", program.id);
        ASSERT_NE(browser, nullptr);
        atProposal = statusShows(browser, profile + "\\Zorvatek", 3000);
    }
    ASSERT_TRUE(atProposal);

    // Choose the proposal's parent folder in the tree.
    HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
    ASSERT_NE(tree, nullptr);
    LRESULT current = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    LRESULT parent = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, current);
    ASSERT_NE(parent, 0);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, parent);
    EXPECT_TRUE(statusShows(browser, profile, 5000));
    pressButton(browser, IDOK);

    EXPECT_TRUE(waitUntil([&] { return controlText(dialog, IDC_INSTALL_DIR) == profile; }));
    pressButton(dialog, IDOK);
    EXPECT_EQ(finishAtLogOk(program), 0);
    EXPECT_EQ(pellidoSetting("InstallDir"), profile + "\\");
    EXPECT_TRUE(isTheProgram(profile + "\\Pellido_x64.exe"));
}

TEST(FirstStart, SilentUpdateWithoutTheSettingStillAsksOwnedByTheHiddenLog)
{
    std::string exe = placeProgram(downloadFolder(), catalogue);
    StartedProgram program = startPellido(exe, "-update -silent");
    HWND dialog = installDialog(program);
    ASSERT_NE(dialog, nullptr);
    HWND owner = GetWindow(dialog, GW_OWNER);
    EXPECT_EQ(windowText(owner), "Pellido");
    EXPECT_FALSE(IsWindowVisible(owner));
    pressButton(dialog, IDCANCEL);
    EXPECT_EQ(waitForExit(program), 1);
    EXPECT_EQ(pellidoSetting("InstallDir"), "<missing>");
}

TEST(FirstStart, AProgramFilesDirectoryThatIsNotThereIsFatal)
{
    std::string exe = placeProgram(downloadFolder(), catalogue);
    struct Case {
        const char* value;  // null: the system names none
        const char* named;
    } cases[] = {{"C:\\No Such Programs", "C:\\No Such Programs"}, {nullptr, ""}};
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_SET_VALUE,
                                &key), ERROR_SUCCESS);
        if (c.value)
            RegSetValueExA(key, "ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value),
                           static_cast<DWORD>(strlen(c.value) + 1));
        else
            RegDeleteValueA(key, "ProgramFilesDir");
        RegCloseKey(key);

        startAnsweringMessageBoxes(IDCANCEL, true);
        StartedProgram program = startPellido(exe);
        EXPECT_EQ(waitForExit(program), 1) << c.named;
        EXPECT_EQ(stopAnsweringMessageBoxes(),
                  std::vector<std::string>{std::string(fatalTitle) + "Program files directory does not exist: " + c.named});
        EXPECT_EQ(pellidoSetting("InstallDir"), "<missing>") << c.named;
    }
}

TEST(FirstStart, ReadOnlyInstallationInProgramFilesIsHandedToAnElevatedUninstaller)
{
    std::string installed = programFilesDirectory() + "\\Zorvatek\\";
    std::string exe = placeProgram(installed, catalogue);
    ASSERT_TRUE(makeUnwritable(programFilesDirectory()));

    StartedProgram program = startPellido(exe);
    HWND notice = waitForWindow("Pellido Error", program.id, 20000);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(messageBoxText(notice),
              "The current installation directory:\n\"" + installed +
                  "\"\nis readonly. Please uninstall Pellido using the coming elevated\ninstance and then "
                  "reinstall it from " + std::string(updaterHost) + "/Pellido\n");
    pressButton(notice, IDOK);
    EXPECT_EQ(waitForExit(program), 1);
    EXPECT_EQ(pellidoSetting("InstallDir"), "<missing>");

    // Wine has no elevation: the relaunched copy starts as the same user, finds
    // the same read-only directory and shows the same notice.
    HWND relaunched = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        relaunched = waitForWindow("Pellido Error", 0, 0);
        return relaunched != nullptr;
    }, 20000));
    DWORD relaunchedId = 0;
    GetWindowThreadProcessId(relaunched, &relaunchedId);
    EXPECT_NE(relaunchedId, program.id);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, relaunchedId);
    ASSERT_NE(process, nullptr);
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

TEST(InstalledProgram, TheSettingIsUsedWithoutProbeOrDialogInEveryMode)
{
    // Program Files is unwritable, so a probe would lead to the dialog.
    ASSERT_TRUE(makeUnwritable(programFilesDirectory()));
    std::string exe = placeProgram(downloadFolder(), catalogue);
    struct Case {
        const char* arguments;
        bool window;
    } cases[] = {{"", true}, {"-update", true}, {"-update -silent", false}};
    for (const Case& c : cases) {
        std::string dir = makeScratchDir("installed");
        setPellidoSetting("InstallDir", dir.substr(0, dir.size() - 1));  // the backslash is added
        StartedProgram program = startPellido(exe, c.arguments);
        EXPECT_TRUE(neverAsks(program)) << c.arguments;
        EXPECT_EQ(c.window ? finishAtLogOk(program) : waitForExit(program), 0) << c.arguments;
        EXPECT_EQ(pellidoSetting("InstallDir"), dir) << c.arguments;
        EXPECT_TRUE(isTheProgram(dir + "Pellido_x64.exe")) << c.arguments;
        EXPECT_EQ(readFile(dir + "Pellido.txt"), withSerial(catalogue)) << c.arguments;
    }
}

TEST(InstalledProgram, ASettingThatCannotHoldTheProgramIsRefusedLikeATypedOne)
{
    std::string exe = placeProgram(downloadFolder(), catalogue);
    // The program starts here, so a relative directory would be made here.
    ASSERT_TRUE(SetCurrentDirectoryA(makeScratchDir("started-in").c_str()));
    std::string parent = "C:\\" + std::string(120, 'p');
    ASSERT_TRUE(CreateDirectoryA(parent.c_str(), nullptr));
    std::string tooLong = parent + "\\" + std::string(244 - parent.size() - 1, 'q');  // 245 with its backslash
    for (const std::string& setting : {tooLong, std::string("tools")}) {
        setPellidoSetting("InstallDir", setting);
        startAnsweringMessageBoxes(IDCANCEL, true);
        StartedProgram program = startPellido(exe);
        EXPECT_EQ(waitForExit(program), 1) << setting;
        EXPECT_EQ(stopAnsweringMessageBoxes(),
                  std::vector<std::string>{std::string(fatalTitle) + createFailed + setting + "\\"});
        EXPECT_FALSE(exists(setting)) << setting;
        EXPECT_EQ(pellidoSetting("Version"), "<missing>") << setting;
    }
}

TEST(InstalledProgram, TheInstalledCopyCopiesNothingAndLeavesTheStartMenuAlone)
{
    std::string dir = makeScratchDir("installed");
    setPellidoSetting("InstallDir", dir);
    setPellidoSetting("Version", "0.9.0");
    // Any program file in the directory or below it counts as the installed copy.
    for (const char* relative : {"sub\\Other.exe", "Pellido_x64.exe"}) {
        std::string place = dir + relative;
        std::string exe = placeProgram(place.substr(0, place.rfind('\\') + 1), nullptr,
                                       place.substr(place.rfind('\\') + 1));
        writeFile(dir + "Pellido.txt", catalogue);
        StartedProgram program = startPellido(exe);
        EXPECT_EQ(finishAtLogOk(program), 0) << relative;
        EXPECT_EQ(pellidoSetting("Version"), programVersion) << relative;
        EXPECT_FALSE(exists(zorvatekStartMenu())) << relative;
        EXPECT_EQ(exists(dir + "Pellido_x64.exe"), std::string(relative) == "Pellido_x64.exe")
            << relative << ": nothing copied";
        DeleteFileA(exe.c_str());
        setPellidoSetting("Version", "0.9.0");
    }
}

TEST(InstalledProgram, ACopyFromElsewhereReplacesTheInstalledOneAndRemakesTheEntries)
{
    std::string dir = makeScratchDir("installed");
    setPellidoSetting("InstallDir", dir);
    writeFile(dir + "Pellido_x64.exe", "an older copy");
    std::string stale = zorvatekStartMenu() + "Pellido\\Stale.lnk";
    CreateDirectoryA(zorvatekStartMenu().c_str(), nullptr);
    CreateDirectoryA((zorvatekStartMenu() + "Pellido").c_str(), nullptr);
    writeFile(stale, "left from before");

    StartedProgram program = startPellido(placeProgram(downloadFolder(), catalogue));
    EXPECT_EQ(finishAtLogOk(program), 0);
    EXPECT_TRUE(isTheProgram(dir + "Pellido_x64.exe"));
    EXPECT_FALSE(exists(stale));
    for (const char* name : {"Pellido\\Check for updates.lnk", "Pellido\\Install more.lnk",
                             "Pellido\\Uninstall.lnk", "Pellido\\Help.url", "Zorvatek Home.url"})
        EXPECT_TRUE(exists(zorvatekStartMenu() + name)) << name;
}

// An older copy started from a download folder never takes the place of a
// newer installed program: it says which version is installed where and ends
// (exit code 1), in an interactive run and in a silent login run alike. An
// uninstallation goes on without the copy; a newer copy replaces an older one.
TEST(InstalledProgram, AnOlderCopyDoesNotReplaceANewerInstalledOne)
{
    std::string dir = makeScratchDir("installed");
    std::string downloads = downloadFolder();
    std::string exe = placeProgram(downloads, catalogue);
    const std::string newer = readFile(buildPath("releases/next.exe"));
    const std::string older = readFile(buildPath("releases/older.exe"));
    ASSERT_FALSE(newer.empty());
    ASSERT_FALSE(older.empty());
    const std::string refusal = std::string(fatalTitle) + "A newer Pellido (version " TEST_VERSION_NEXT
                                ") is installed in:\n\"" + dir + "\"\nThis copy is version " +
                                programVersion + " and does not replace it. Please start the installed Pellido "
                                "from the Start menu.";
    struct Case {
        const char* arguments;
        const std::string& installed;  // the installed executable's bytes
        long exitCode;
        bool replaced;
        bool refused;  // the box above
    } cases[] = {
        {"", newer, 1, false, true},
        {"-update -silent", newer, 1, false, true},
        {"", older, 0, true, false},
        {"-uninstall -silent", newer, 0, false, false},  // last: it removes the installation
    };
    for (const Case& c : cases) {
        setPellidoSetting("InstallDir", dir);
        setPellidoSetting("Version", "9.9.9");
        writeFile(dir + "Pellido_x64.exe", c.installed);
        writeFile(dir + "Pellido.txt", withSerial(catalogue));
        startAnsweringMessageBoxes(IDCANCEL, true);
        StartedProgram program = startPellido(exe, c.arguments);
        long exitCode = c.exitCode == 0 && c.replaced ? finishAtLogOk(program) : waitForExit(program);
        EXPECT_EQ(exitCode, c.exitCode) << c.arguments;
        std::vector<std::string> boxes = stopAnsweringMessageBoxes();
        EXPECT_EQ(boxes, c.refused ? std::vector<std::string>{refusal} : std::vector<std::string>{}) << c.arguments;
        if (c.replaced) {
            EXPECT_TRUE(isTheProgram(dir + "Pellido_x64.exe")) << c.arguments;
        } else if (c.refused) {
            EXPECT_TRUE(readFile(dir + "Pellido_x64.exe") == c.installed) << c.arguments;
            EXPECT_EQ(pellidoSetting("Version"), "9.9.9") << c.arguments << ": nothing recorded";
            EXPECT_FALSE(exists(zorvatekStartMenu())) << c.arguments;
        } else {
            // The uninstallation removed the installation, the newer program
            // included, without copying the older one first.
            EXPECT_EQ(pellidoSetting("InstallDir"), "<missing>") << c.arguments;
            EXPECT_TRUE(waitUntil([&] { return !exists(dir + "Pellido_x64.exe"); }, 20000)) << c.arguments;
        }
    }
}

// Started from a CD, an image or a read-only share: the installed program and
// catalogue can be replaced later, whatever attribute the source carried.
TEST(InstalledProgram, CopiesFromAReadOnlySourceAreWritable)
{
    std::string dir = makeScratchDir("installed");
    setPellidoSetting("InstallDir", dir);
    std::string downloads = downloadFolder();
    std::string exe = placeProgram(downloads, catalogue);
    for (const std::string& source : {exe, downloads + "Pellido.txt"})
        ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY)) << source;

    StartedProgram program = startPellido(exe);
    EXPECT_EQ(finishAtLogOk(program), 0);
    for (const char* name : {"Pellido_x64.exe", "Pellido.txt"}) {
        DWORD attributes = GetFileAttributesA((dir + name).c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << name;
        EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY) << name;
    }
    EXPECT_TRUE(isTheProgram(dir + "Pellido_x64.exe"));
}

TEST(InstalledProgram, WhileTheInstalledCopyRunsACopyFromElsewhereWaitsAndThenReplacesIt)
{
    std::string dir = makeScratchDir("installed");
    setPellidoSetting("InstallDir", dir);
    StartedProgram running = startPellido(placeProgram(dir, catalogue));
    // Past its installation, the installed copy waits in the program selection.
    ASSERT_NE(selectionDialog(running), nullptr);

    // The copy from elsewhere waits in its log before it installs anything: it
    // cannot replace a program that runs, and must not try.
    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram other = startPellido(placeProgram(downloadFolder(), catalogue));
    HWND waiting = waitForWindow("Pellido", other.id, 20000);
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waitUntil([&] { return controlText(waiting, IDC_LOG_TEXT).find("Waiting for another Pellido") !=
                                       std::string::npos; }, 20000))
        << controlText(waiting, IDC_LOG_TEXT);
    EXPECT_EQ(WaitForSingleObject(other.process, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Once the installed copy has ended, the other one installs itself over it.
    EXPECT_EQ(finishAtLogOk(running), 0);
    EXPECT_EQ(finishAtLogOk(other), 0);
    EXPECT_EQ(stopAnsweringMessageBoxes(), std::vector<std::string>{});
    EXPECT_TRUE(isTheProgram(dir + "Pellido_x64.exe"));
}
