// "-uninstall" of the real program on an installed profile: the confirmation
// answered from outside, then what is left of settings, shortcuts,
// registration and files; and the two ways the hand-over can fail.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "resource.h"
#include "support/pellido_e2e.h"
#include "support/scenario.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "util/files.h"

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

std::string shellFolder(int id)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// A profile on which Pellido and two tools are installed: Alpha with its
// Startup and Quick Launch shortcuts, Beta whose Startup shortcut exists but
// whose catalogue line turns the flag off, so it is not Pellido's to remove.
struct Installed {
    std::string dir, exe;
    std::vector<std::string> removed, kept;
};

Installed makeInstalled()
{
    Installed installed;
    installed.dir = programFilesDirectory() + "\\Zorvatek\\";
    installed.exe = placeProgram(installed.dir,
                                 "name=Alpha\nsource=a.zip\ndestination=Alpha\nmenu=alpha.exe\n"
                                 "name=Beta\nsource=b.zip\ndestination=Beta\nmenu=beta.exe\nautostart=N\n");
    setPellidoSetting("InstallDir", installed.dir);
    setPellidoSetting("installed__Alpha", "Mon, 01 Jan 2024 10:00:00 GMT");
    setPellidoSetting("installed__Beta", "Mon, 01 Jan 2024 10:00:00 GMT");
    writeKeyValue(uninstallKey, "DisplayName", "Pellido");
    writeKeyValue("Software\\Zorvatek\\Alpha", "Colour", "blue");

    std::string startup = shellFolder(CSIDL_STARTUP) + "\\";
    std::string quickLaunch = shellFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch\\";
    installed.removed = {zorvatekStartMenu() + "Alpha.lnk", zorvatekStartMenu() + "Pellido\\Uninstall.lnk",
                         startup + "Alpha.lnk", startup + "Pellido Check for updates.lnk",
                         quickLaunch + "Alpha.lnk"};
    installed.kept = {startup + "Beta.lnk"};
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
    EXPECT_EQ(controlText(dialog, IDC_REMOVE_SETTINGS), "Remove all Zorvatek program settings");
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

TEST(Uninstall, WithoutInterpreterOrBatchFileTheDirectoryStaysAndTheRunEndsNormally)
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
        DeleteFileA((installed.dir + "Pellido.bat").c_str());  // left by the row before
        char comspec[MAX_PATH] = "";
        GetEnvironmentVariableA("ComSpec", comspec, ARRAYSIZE(comspec));
        if (c.withoutComspec)
            SetEnvironmentVariableA("ComSpec", nullptr);
        if (c.unwritableDirectory) {
            ASSERT_TRUE(makeUnwritable(installed.dir)) << c.label;
        }
        StartedProgram program = startPellido(installed.exe, "-uninstall");
        SetEnvironmentVariableA("ComSpec", comspec);
        HWND dialog = waitForWindow("Uninstall Pellido", program.id, 20000);
        ASSERT_NE(dialog, nullptr) << c.label;
        pressButton(dialog, IDOK);
        HWND box = waitForWindow("Pellido Error", program.id, 20000);
        ASSERT_NE(box, nullptr) << c.label;
        EXPECT_EQ(messageBoxText(box), "Failed to remove program directory") << c.label;
        pressButton(box, IDOK);
        EXPECT_EQ(finishAtLogOk(program), 0) << c.label;
        // Settings and shortcuts went before the hand-over; the files stay.
        EXPECT_FALSE(keyExists("Software\\Ondravel\\Pellido")) << c.label;
        EXPECT_FALSE(fileExists(zorvatekStartMenu().c_str())) << c.label;
        EXPECT_TRUE(fileExists(installed.exe.c_str())) << c.label;
        EXPECT_TRUE(fileExists((installed.dir + "Alpha\\alpha.exe").c_str())) << c.label;
        if (c.unwritableDirectory)
            runLinuxCommand("chattr -i " + shellQuoted(unixPath(installed.dir)));
    }
}
