// The uninstallation's parts that run inside the process: what it removes (in
// redirected shell folders and the real registry), the batch file's bytes, the
// interpreter's command line and the directories it refuses to hand over.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/install_paths.h"
#include "app/uninstall.h"
#include "catalogue/catalogue.h"
#include "shell/settings.h"
#include "support/scratch.h"
#include "support/shell_folders.h"
#include "support/ui_driver.h"
#include "util/files.h"
#include "util/text.h"

namespace {

const char* const uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido";

void touch(const std::string& path)
{
    ensureParentDirectory(path.c_str());
    writeFile(path, "L");
}

}  // namespace

TEST(Uninstall, RemovesSettingsFoldersRegistrationAndTheShortcutsTheFlagsName)
{
    std::string scratch = makeScratchDir("uninstall");
    redirectShellFolders(scratch);
    std::string startup = scratch + "Startup\\";
    std::string quickLaunch = scratch + "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\";

    writeSetting("InstallDir", "C:\\Zorvatek\\");
    writeSetting("installed__Alpha", "Mon, 01 Jan 2024 10:00:00 GMT");
    writeSetting((uninstallKey + std::string("\\DisplayName")).c_str(), "Pellido");
    writeSetting("Software\\Zorvatek\\Alpha\\Window\\Left", "10");
    for (const char* file : {"Programs\\Zorvatek\\Alpha.lnk", "Programs\\Zorvatek\\Pellido\\Uninstall.lnk",
                             "CommonPrograms\\Zorvatek\\Old.lnk", "Startup\\Alpha.lnk", "Startup\\Beta.lnk",
                             "Startup\\Gamma.lnk", "Startup\\Pellido Check for updates.lnk",
                             "Startup\\Unrelated.lnk", "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\Alpha.lnk",
                             "AppData\\Microsoft\\Internet Explorer\\Quick Launch\\Gamma.lnk"})
        touch(scratch + file);
    // The flags are found at load (Alpha, Gamma), but Beta's catalogue line
    // turns its Startup flag off, so that shortcut stays.
    copyText(cataloguePath, (scratch + "Pellido.txt").c_str());
    writeFile(cataloguePath,
              "name=Alpha\nsource=a.zip\ndestination=Alpha\n"
              "name=Beta\nsource=b.zip\ndestination=Beta\nautostart=N\n"
              "name=Gamma\nsource=c.zip\ndestination=Gamma\n");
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
        {startup + "Pellido Check for updates.lnk", false},
        {startup + "Unrelated.lnk", true},
        {quickLaunch + "Alpha.lnk", false},
        {quickLaunch + "Gamma.lnk", false},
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

TEST(Uninstall, BatchFileBesideTheCatalogueHoldsOneLine)
{
    std::string scratch = makeScratchDir("uninstall batch");
    copyText(cataloguePath, (scratch + "Pellido.txt").c_str());
    char batch[MAX_PATH];
    ASSERT_EQ(removalBatchPath(batch, sizeof batch), 1);
    EXPECT_EQ(std::string(batch), scratch + "Pellido.bat");

    struct {
        const char* directory;
        const char* line;
    } cases[] = {
        {"C:\\Zorvatek\\", "rmdir /s /q \"C:\\Zorvatek\\\"\r\n"},
        {"C:\\Program Files\\Zorvatek\\", "rmdir /s /q \"C:\\Program Files\\Zorvatek\\\"\r\n"},
        // The interpreter would expand %...% inside the quotes.
        {"C:\\100% %TEMP%\\", "rmdir /s /q \"C:\\100%% %%TEMP%%\\\"\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(writeRemovalBatch(batch, c.directory), 1) << c.directory;
        EXPECT_EQ(readFile(batch), c.line) << c.directory;
    }
    EXPECT_EQ(writeRemovalBatch((scratch + "missing\\Pellido.bat").c_str(), "C:\\Zorvatek\\"), 0);
    removeScratch(scratch);
}

TEST(Uninstall, InterpreterGetsTheShortPathOrTheQuotedFullPath)
{
    std::string scratch = makeScratchDir("uninstall command");
    std::string batch = scratch + "long directory name\\Pellido.bat";
    touch(batch);
    char shortPath[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(batch.c_str(), shortPath, sizeof shortPath), 0u);
    ASSERT_EQ(std::string(shortPath).find(' '), std::string::npos);

    struct {
        std::string batch;
        std::string commandLine;
    } cases[] = {
        {batch, std::string(" /c ") + shortPath},
        // Without a short form (here: no such file yet) the blanks are quoted.
        {scratch + "no such directory\\Pellido.bat", " /c \"" + scratch + "no such directory\\Pellido.bat\""},
    };
    for (const auto& c : cases) {
        char commandLine[MAX_PATH + 8];
        ASSERT_EQ(interpreterCommandLine(c.batch.c_str(), commandLine, sizeof commandLine), 1) << c.batch;
        EXPECT_EQ(commandLine, c.commandLine);
    }
    removeScratch(scratch);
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
