// The whole life of Pellido on a fresh profile, as a user lives it: the first
// start from a download folder, a silent login check with nothing to do, a
// changed tool updated silently, a tool unticked and removed, a self-update
// to a newer signed build, and the uninstallation started from the Start
// menu, once keeping and once removing the tools' own settings.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program/identity.h"
#include "resource.h"
#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "support/web_server.h"
#include "support/zip_kit.h"

namespace {

const char* const uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido";
const char* const firstStamp = "Mon, 05 Jan 2026 10:00:00 GMT";

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string folder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::string startupLink(const std::string& name) { return folder(CSIDL_STARTUP) + "\\" + name + ".lnk"; }
std::string quickLaunchLink(const std::string& name)
{
    return folder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch\\" + name + ".lnk";
}

WebObject object(const std::string& body, const std::string& lastModified = "")
{
    WebObject served;
    served.body = body;
    served.lastModified = lastModified;
    return served;
}

std::string archive(const std::string& tool, const std::vector<std::string>& extraFiles = {})
{
    std::vector<ZipEntry> entries = {ZipEntry("tool.exe", tool + " program"), ZipEntry("readme.txt", tool)};
    for (const std::string& file : extraFiles)
        entries.push_back(ZipEntry(file, tool + " " + file));
    return buildZip(entries);
}

// What one run showed: whether its log window became visible, and how it ended.
struct Seen {
    bool windowShown = false;
    std::string log;  // the log's text at its end, when it was visible
    std::vector<std::string> boxes;
    long exitCode = -1;
};

// Sees a started run to its end: `act` answers its dialogs (once the dialog
// of that title is up), the log's Ok is pressed, message boxes are recorded.
Seen seeThrough(StartedProgram program, const std::vector<std::pair<const char*, std::function<void(HWND)>>>& act)
{
    Seen run;
    size_t next = 0;
    HWND log = nullptr;
    bool ended = waitUntil([&] {
        if (next < act.size()) {
            if (HWND dialog = waitForWindow(act[next].first, program.id, 0)) {
                act[next].second(dialog);
                ++next;
            }
        }
        for (const char* title : {"Pellido Error", "Pellido Fatal Error"}) {
            HWND box = waitForWindow(title, program.id, 0);
            if (!box)
                continue;
            run.boxes.push_back(messageBoxText(box));
            pressButton(box, GetDlgItem(box, IDRETRY) ? IDCANCEL : IDOK);
            Sleep(100);  // the box goes away before it is looked for again
        }
        if (!log)
            log = waitForWindow("Pellido", program.id, 0);
        if (log && IsWindow(log) && IsWindowVisible(log)) {
            run.windowShown = true;
            if (next == act.size() && controlText(log, IDCANCEL) == "Ok") {
                run.log = controlText(log, IDC_LOG_TEXT);
                pressButton(log, IDCANCEL);
                return true;
            }
        }
        return WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0;
    }, 120000);
    EXPECT_TRUE(ended);
    run.exitCode = waitForExit(program, 30000);
    return run;
}

class LifeCycle : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(LifeCycle, FromTheFirstStartToTheUninstallFromTheStartMenu)
{
    const bool removeToolSettings = GetParam();
    WebServerPtr home = startWebServer(updaterHost);
    WebServerPtr site = startWebServer();
    ASSERT_TRUE(home && site);
    const char* tools[] = {"Alpha", "Beta", "Gamma"};
    auto source = [](const std::string& tool) {
        std::string path = "tools/" + tool + ".zip";
        CharLowerA(&path[0]);
        return path;
    };
    // The publisher's signed catalogue of the archives served, each entry with
    // its checksum, as the publisher's tool writes it.
    auto publish = [&](const std::vector<std::string>& archives, int serial, const char* stamp) {
        std::string catalogue = "site=" + std::string(webServerHost(site.get())) + "\n";
        for (size_t i = 0; i < archives.size(); ++i)
            catalogue += std::string("name=") + tools[i] + "\nsource=" + source(tools[i]) + "\ndestination=" +
                         tools[i] + "\nmenu=tool.exe\ntip=The " + tools[i] + " tool\nsha256=" +
                         sha256Of(archives[i]) + "\n";
        catalogue = "serial=" + std::to_string(serial) + "\n" + catalogue;
        serveObject(home.get(), "Pellido/Pellido.txt", object(catalogue, stamp));
        serveObject(home.get(), "Pellido/Pellido.txt.sig", object(testSignature(catalogue)));
    };
    std::vector<std::string> archives;
    for (const char* tool : tools) {
        archives.push_back(archive(tool));
        serveObject(site.get(), source(tool), object(archives.back(), firstStamp));
    }
    publish(archives, 1, firstStamp);
    serveObject(home.get(), "Pellido/version", object(TEST_VERSION_CURRENT "\r\n"));
    // A tool's own settings, which Pellido never writes.
    HKEY toolKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zorvatek\\Alpha", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &toolKey, nullptr), ERROR_SUCCESS);
    RegCloseKey(toolKey);

    // 1. The first start from a download folder: the proposed directory, all
    // three tools, Alpha at login, Beta in Quick Launch, the login check.
    // (Not the profile's Downloads: Wine links that to the Linux home.)
    std::string downloads = "C:\\Downloads\\";
    CreateDirectoryA(downloads.c_str(), nullptr);
    Seen first = seeThrough(startPellido(placeProgram(downloads, nullptr)), {
        {"Install Pellido", [](HWND dialog) { pressButton(dialog, IDOK); }},
        {"Pellido Program Selection", [](HWND dialog) {
             for (int row = 0; row < 3; ++row)
                 setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3 * row, true);
             setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 1, true);      // Alpha: Autostart
             setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3 + 2, true);  // Beta: Quick Launch
             setChecked(dialog, IDC_LOGIN_CHECK, true);
             pressButton(dialog, IDOK);
         }},
    });
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.boxes.empty()) << first.boxes.front();
    const std::string installDir = pellidoSetting("InstallDir");
    ASSERT_EQ(installDir, programFilesDirectory() + "\\Zorvatek\\");
    const std::string exe = installDir + "Pellido_x64.exe";
    for (const char* tool : tools) {
        EXPECT_TRUE(exists(installDir + tool + "\\tool.exe")) << tool;
        EXPECT_EQ(pellidoSetting((std::string("installed__") + tool).c_str()), firstStamp) << tool;
        EXPECT_TRUE(exists(zorvatekStartMenu() + tool + ".lnk")) << tool;
    }
    EXPECT_TRUE(exists(startupLink("Alpha")));
    EXPECT_TRUE(exists(quickLaunchLink("Beta")));
    LinkFields login = readShellLink(startupLink("Pellido Check for updates"));
    ASSERT_TRUE(login.loaded);
    EXPECT_EQ(login.target, exe);
    EXPECT_EQ(login.arguments, "-update -silent");

    // 2. The login check with nothing to do: no window, and the download host
    // is not even asked, since every archive is the one its checksum names.
    int connections = webServerConnections(site.get());
    long long bodyBytes = webServerBodyBytes(site.get());
    Seen quiet = seeThrough(startPellido(login.target, login.arguments), {});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_FALSE(quiet.windowShown);
    EXPECT_EQ(webServerConnections(site.get()) - connections, 0);
    EXPECT_EQ(webServerBodyBytes(site.get()) - bodyBytes, 0);

    // 3. A new Beta in the publisher's next catalogue: the login check shows
    // its window and installs the new file.
    const char* newStamp = "Tue, 06 Jan 2026 09:30:00 GMT";
    archives[1] = archive("Beta", {"changes.txt"});
    serveObject(site.get(), source("Beta"), object(archives[1], newStamp));
    publish(archives, 2, newStamp);
    Seen changed = seeThrough(startPellido(login.target, login.arguments), {});
    EXPECT_EQ(changed.exitCode, 0);
    EXPECT_TRUE(changed.windowShown);
    EXPECT_TRUE(exists(installDir + "Beta\\changes.txt"));
    EXPECT_EQ(pellidoSetting("installed__Beta"), newStamp);

    // 4. Gamma unticked in the selection ("Install more") goes.
    LinkFields installMore = readShellLink(zorvatekStartMenu() + "Pellido\\Install more.lnk");
    ASSERT_TRUE(installMore.loaded);
    Seen removal = seeThrough(startPellido(installMore.target, installMore.arguments), {
        {"Pellido Program Selection", [](HWND dialog) {
             setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 6, false);
             pressButton(dialog, IDOK);
         }},
    });
    EXPECT_EQ(removal.exitCode, 0);
    EXPECT_FALSE(exists(installDir + "Gamma"));
    EXPECT_FALSE(exists(zorvatekStartMenu() + "Gamma.lnk"));
    EXPECT_EQ(pellidoSetting("installed__Gamma"), "<missing>");

    // 5. A newer signed build on the home server replaces the program.
    const std::string next = readFile(buildPath("releases/next_e2e.exe"));
    ASSERT_FALSE(next.empty());
    serveObject(home.get(), "Pellido/version", object(TEST_VERSION_NEXT "\r\n"));
    serveObject(home.get(), "Pellido/Pellido_x64.exe", object(next));
    serveObject(home.get(), "Pellido/Pellido_x64.exe.sig", object(readFile(buildPath("releases/next_e2e.sig"))));
    Seen selfUpdate = seeThrough(startPellido(exe, "-update"), {});
    EXPECT_EQ(selfUpdate.exitCode, 0);
    EXPECT_TRUE(readFile(exe) == next) << "the installed program is the newer build";

    // 6. "-uninstall" as the Start menu entry starts it.
    LinkFields uninstall = readShellLink(zorvatekStartMenu() + "Pellido\\Uninstall.lnk");
    ASSERT_TRUE(uninstall.loaded);
    EXPECT_EQ(uninstall.arguments, "-uninstall");
    Seen gone = seeThrough(startPellido(uninstall.target, uninstall.arguments), {
        {"Uninstall Pellido", [&](HWND dialog) {
             setChecked(dialog, IDC_REMOVE_SETTINGS, removeToolSettings);
             pressButton(dialog, IDOK);
         }},
    });
    EXPECT_EQ(gone.exitCode, 0);
    EXPECT_TRUE(gone.boxes.empty()) << gone.boxes.front();
    EXPECT_FALSE(keyExists("Software\\Ondravel\\Pellido"));
    EXPECT_FALSE(keyExists(uninstallKey));
    EXPECT_EQ(keyExists("Software\\Zorvatek"), !removeToolSettings);
    EXPECT_FALSE(exists(zorvatekStartMenu()));
    EXPECT_FALSE(exists(startupLink("Alpha")));
    EXPECT_FALSE(exists(startupLink("Pellido Check for updates")));
    EXPECT_FALSE(exists(quickLaunchLink("Beta")));
    // Under Wine the interpreter leaves the emptied directory itself behind
    // (it holds its batch file open); on Windows the directory goes too.
    EXPECT_TRUE(waitUntil([&] { return emptyOrGone(installDir); }, 30000));
}

INSTANTIATE_TEST_SUITE_P(ToolSettings, LifeCycle, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Removed") : std::string("Kept");
                         });
