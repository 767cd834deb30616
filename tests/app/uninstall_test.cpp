// The uninstallation's parts that run inside the process: what it removes (in
// redirected shell folders and the real registry), the batch file's bytes, the
// interpreter's command line and the directories it refuses to hand over.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/hand_over.h"
#include "app/uninstall.h"
#include "catalogue/catalogue.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "support/scratch.h"
#include "support/shell_folders.h"
#include "support/ui_driver.h"
#include "util/files.h"
#include "util/process.h"
#include "util/text.h"

namespace {

const char* const uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido";

void touch(const std::string& path)
{
    ensureParentDirectory(path.c_str());
    writeFile(path, "L");
}

}  // namespace

TEST(Uninstall, RemovesSettingsFoldersRegistrationAndTheShortcutsOfEveryToolItInstalled)
{
    std::string scratch = makeScratchDir("uninstall");
    redirectShellFolders(scratch);
    std::string startup = scratch + "Startup\\";
    std::string quickLaunch = scratch + "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\";

    writeSetting("InstallDir", "C:\\Zorvatek\\");
    writeSetting("installed__Alpha", "Mon, 01 Jan 2024 10:00:00 GMT");
    writeSetting("installed__Delta", "Mon, 01 Jan 2024 10:00:00 GMT");
    // Echo, installed, and the catalogue no longer lists it; Foxtrot's first
    // install had recorded its folder when it stopped.
    writeSetting("installed__Echo", "Mon, 01 Jan 2024 10:00:00 GMT");
    writeSetting("folder__Foxtrot", "C:\\Zorvatek\\Foxtrot\\");
    writeSetting((uninstallKey + std::string("\\DisplayName")).c_str(), "Pellido");
    writeSetting("Software\\Zorvatek\\Alpha\\Window\\Left", "10");
    for (const char* file : {"Programs\\Zorvatek\\Alpha.lnk", "Programs\\Zorvatek\\Pellido\\Uninstall.lnk",
                             "CommonPrograms\\Zorvatek\\Old.lnk", "Startup\\Alpha.lnk", "Startup\\Beta.lnk",
                             "Startup\\Gamma.lnk", "Startup\\Delta.lnk", "Startup\\Pellido Check for updates.lnk",
                             "Startup\\Unrelated.lnk", "Startup\\Echo.lnk", "Startup\\Foxtrot.lnk",
                             "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\Echo.lnk",
                             "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\Alpha.lnk",
                             "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\Gamma.lnk",
                             "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\Delta.lnk"})
        touch(scratch + file);
    // The flags are found at load (Alpha, Gamma, Delta). Beta's catalogue
    // line turns its Startup flag off and Beta is not installed, so that
    // shortcut is not Pellido's; Delta's turns it off too, but Delta is
    // installed and its shortcuts go with it whatever the flags.
    copyText(cataloguePath, (scratch + "Pellido.txt").c_str());
    writeFile(cataloguePath,
              "name=Alpha\nsource=a.zip\ndestination=Alpha\n"
              "name=Beta\nsource=b.zip\ndestination=Beta\nautostart=N\n"
              "name=Gamma\nsource=c.zip\ndestination=Gamma\n"
              "name=Delta\nsource=d.zip\ndestination=Delta\nautostart=N\nquicklaunch=N\n");
    startAnsweringMessageBoxes();
    ASSERT_EQ(loadCatalogue(cataloguePath), 1);
    removeSettingsAndShortcuts();
    EXPECT_TRUE(stopAnsweringMessageBoxes().empty());

    EXPECT_FALSE(keyExists("Software\\Ondravel\\Pellido"));
    EXPECT_FALSE(keyExists(uninstallKey));
    EXPECT_TRUE(keyExists("Software\\Zorvatek\\Alpha\\Window"));  // the tools' own settings stay
    EXPECT_FALSE(fileExists((scratch + "Programs\\Zorvatek").c_str()));
    EXPECT_FALSE(fileExists((scratch + "CommonPrograms\\Zorvatek").c_str()));
    struct {
        std::string file;
        bool stays;
    } shortcuts[] = {
        {startup + "Alpha.lnk", false},
        {startup + "Beta.lnk", true},
        {startup + "Gamma.lnk", false},
        {startup + "Delta.lnk", false},
        {quickLaunch + "Delta.lnk", false},
        {startup + "Pellido Check for updates.lnk", false},
        {startup + "Unrelated.lnk", true},
        {quickLaunch + "Alpha.lnk", false},
        {quickLaunch + "Gamma.lnk", false},
        {startup + "Echo.lnk", false},
        {quickLaunch + "Echo.lnk", false},
        {startup + "Foxtrot.lnk", false},
    };
    for (const auto& s : shortcuts)
        EXPECT_EQ(fileExists(s.file.c_str()) != 0, s.stays) << s.file;

    // A second time the program's key is already gone: that alone is reported.
    startAnsweringMessageBoxes();
    removeSettingsAndShortcuts();
    EXPECT_EQ(stopAnsweringMessageBoxes(),
              std::vector<std::string>{"Pellido Error|Failed to remove program registry settings"});

    deleteSettingsTree("Software\\Zorvatek");
    restoreShellFolders();
    removeScratch(scratch);
}

TEST(Uninstall, BatchLineIsReadBackByTheInterpreterOrRefused)
{
    // The interpreter reads the batch file in the OEM code page; the cases
    // below are written for the usual pair of a Western system (and its prefix).
    if (GetACP() != 1252 || GetOEMCP() != 437)
        GTEST_SKIP() << "code pages " << GetACP() << "/" << GetOEMCP();
    std::string scratch = makeScratchDir("uninstall batch");
    copyText(cataloguePath, (scratch + "Pellido.txt").c_str());
    char batch[MAX_PATH];
    ASSERT_EQ(removalBatchPath(batch, sizeof batch), 1);
    EXPECT_EQ(std::string(batch), scratch + "Pellido.bat");

    // A directory with a letter the OEM code page lacks ("\x80" is the euro
    // sign): refused while it has no short form, read through it once it has.
    std::string euro = scratch + "Preis \x80 Liste\\";
    struct {
        std::string directory;
        std::string paths;  // the directory as the batch line must hold it, or "" when refused
    } cases[] = {
        {"C:\\Zorvatek\\", "C:\\Zorvatek\\"},
        {"C:\\Program Files\\Zorvatek\\", "C:\\Program Files\\Zorvatek\\"},
        // "%" is doubled, "&" and parentheses are plain text inside the quotes.
        {"C:\\100% R&D (x86)\\Zorvatek\\", "C:\\100%% R&D (x86)\\Zorvatek\\"},
        // "ö" and "ü" are 0xF6 and 0xFC in the ANSI code page, 0x94 and 0x81 in the OEM one.
        {"C:\\J\xF6rg M\xFCller\\Zorvatek\\", "C:\\J\x94rg M\x81ller\\Zorvatek\\"},
        {euro, ""},
    };
    for (const auto& c : cases) {
        char line[8 * MAX_PATH];
        int made = removalBatchLine(c.directory.c_str(), "Pellido_x64.exe", "Pellido.bat", line, sizeof line);
        if (c.paths.empty()) {
            EXPECT_EQ(made, 0) << c.directory;
            continue;
        }
        ASSERT_EQ(made, 1) << c.directory;
        std::string exe = "\"" + c.paths + "Pellido_x64.exe\"";
        EXPECT_EQ(std::string(line), "@echo off\nset /a pellidoTries=0\n:retry\ndel /f /q " + exe + " 2>nul\nif not exist " +
                                         exe + " goto removed\nset /a pellidoTries+=1\n"
                                         "if %pellidoTries% geq 20 goto removed\nping -n 2 127.0.0.1 >nul\n"
                                         "goto retry\n:removed\ndel /f /q \"" + c.paths + "Pellido.bat\" & rmdir \"" +
                                         c.paths + "\"\n");
        ASSERT_EQ(writeRemovalBatch(batch, line), 1);
        EXPECT_EQ(readFile(batch).substr(readFile(batch).size() - 2), "\r\n") << "text mode";
    }

    ASSERT_TRUE(CreateDirectoryA(euro.c_str(), nullptr));
    char shortForm[MAX_PATH];
    if (GetShortPathNameA(euro.c_str(), shortForm, sizeof shortForm) && !strchr(shortForm, '\x80')) {
        char text[2 * MAX_PATH];
        ASSERT_EQ(interpreterPathText(euro.c_str(), "Pellido.bat", text, sizeof text), 1);
        EXPECT_EQ(std::string(text), std::string(shortForm) + "Pellido.bat");
    }
    EXPECT_EQ(writeRemovalBatch((scratch + "missing\\Pellido.bat").c_str(), "x\n"), 0);
    removeScratch(scratch);
}

TEST(Uninstall, InterpreterRunsTheBatchFileAsOneWordWhateverItsPathHolds)
{
    struct {
        const char* batch;
        const char* tail;  // null: refused
    } cases[] = {
        {"C:\\Zorvatek\\Pellido.bat", " /d /v:off /s /c \"\"C:\\Zorvatek\\Pellido.bat\"\""},
        {"C:\\R&D\\Zorvatek\\Pellido.bat", " /d /v:off /s /c \"\"C:\\R&D\\Zorvatek\\Pellido.bat\"\""},
        {"C:\\a^b (x86)\\Pellido.bat", " /d /v:off /s /c \"\"C:\\a^b (x86)\\Pellido.bat\"\""},
        {"C:\\100% sure\\Pellido.bat", " /d /v:off /s /c \"\"C:\\100% sure\\Pellido.bat\"\""},
        // The interpreter would put the variable's value in its place.
        {"C:\\a %PATH% b\\Pellido.bat", nullptr},
    };
    for (const auto& c : cases) {
        char tail[2 * MAX_PATH];
        int made = interpreterCommandTail(c.batch, tail, sizeof tail);
        EXPECT_EQ(made, c.tail ? 1 : 0) << c.batch;
        if (made && c.tail) {
            EXPECT_STREQ(tail, c.tail);
        }
    }
}

TEST(Uninstall, NeverHandsOverADriveOrShareRoot)
{
    struct {
        const char* directory;
        int removable;
    } cases[] = {
        {"C:\\Zorvatek\\", 1},
        {"C:\\Program Files\\Zorvatek", 1},
        {"\\\\server\\share\\Zorvatek\\", 1},
        {"", 0},
        {"C:\\", 0},
        {"C:\\Zorvatek\\..\\", 0},
        {"C:\\\\", 0},
        {"\\\\server\\share\\", 0},
        {"\\\\server\\share", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removableDirectory(c.directory), c.removable) << c.directory;
}
