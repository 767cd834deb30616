// The update pass end to end: the installed program run with "-update" over
// tools recorded as installed, against the tests' download host.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "program/identity.h"
#include "resource.h"
#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "update_scenario.h"

namespace {

const char oldStamp[] = "Tue, 20 Oct 2015 06:00:00 GMT";
const char newStamp[] = "Wed, 21 Oct 2015 07:28:00 GMT";
const char banner[] = "\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\n";

Tool tool(const std::string& name, const std::string& version = "2")
{
    Tool made;
    made.name = name;
    made.files = toolFiles(name, version);
    made.stamp = newStamp;
    return made;
}

int count(const std::vector<WebRequest>& requests, const char* method)
{
    int n = 0;
    for (const WebRequest& request : requests)
        n += request.method == method;
    return n;
}

}  // namespace

using UpdatePass = UpdateScenario;

// What changed or went missing is downloaded on one connection: see
// PassOverEitherScheme (https_pass_test.cpp), which runs that pass over plain
// HTTP and over HTTPS alike.

TEST_F(UpdatePass, FailedToolsKeepTheirStateAndSucceedOnTheNextRun)
{
    Tool noHeader = tool("Echo");
    Tool broken = tool("Foxtrot");
    Tool cutAtOnce = tool("Golf");
    Tool notZip = tool("Hotel");
    std::vector<Tool> tools = {noHeader, broken, cutAtOnce, notZip};
    writeCatalogue(tools);
    for (const Tool& t : tools)
        markInstalled(t.name, oldStamp);
    setPellidoSetting("removed__Echo", "1");

    WebObject served;
    served.body = buildZip(noHeader.files);  // no Last-Modified
    serveObject(site(), noHeader.source(), served);
    served.body = buildZip(broken.files);
    served.lastModified = newStamp;
    served.breakAfter = static_cast<long long>(served.body.size() / 2);
    serveObject(site(), broken.source(), served);
    served.breakAfter = 0;
    serveObject(site(), cutAtOnce.source(), served);
    served.breakAfter = -1;
    served.body = "<html>this is no zip archive</html>";
    serveObject(site(), notZip.source(), served);

    RunResult failed = run("-update");
    EXPECT_EQ(failed.exitCode, 2);
    std::vector<std::string> expectedBoxes = {
        "Pellido Error|tools/Echo.zip is not available",
        "Pellido Error|Failed to get: tools/Foxtrot.zip",
        "Pellido Error|Failed to get: tools/Golf.zip",
        "Pellido Error|Failed to read zip file: C:\\Zorvatek\\temp.zip",
    };
    EXPECT_EQ(failed.boxes, expectedBoxes);
    EXPECT_EQ(lineOf(failed.log, "Echo"), "Failed\r\n") << failed.log;
    // A body that stopped before its end is named as such, so the log tells a
    // dropped connection from an archive that is no archive.
    for (const char* name : {"Foxtrot", "Golf"})
        EXPECT_EQ(lineOf(failed.log, name), "Updating (21 Oct 2015 07:28) * Failed! (the download stopped before its end)\r\n")
            << name;
    EXPECT_EQ(lineOf(failed.log, "Hotel"), "Updating (21 Oct 2015 07:28) * Failed!\r\n");
    for (const Tool& t : tools)
        EXPECT_EQ(pellidoSetting(("installed__" + t.name).c_str()), oldStamp) << t.name;
    EXPECT_EQ(pellidoSetting("removed__Echo"), "<missing>");
    EXPECT_FALSE(exists(installDir + "temp.zip"));

    // The server mended: the next run repeats every attempt and succeeds.
    for (const Tool& t : tools)
        serveTool(t);
    RunResult mended = run("-update");
    EXPECT_EQ(mended.exitCode, 0);
    EXPECT_TRUE(mended.boxes.empty()) << mended.boxes.front();
    for (const Tool& t : tools) {
        EXPECT_EQ(lineOf(mended.log, t.name), "Updating (21 Oct 2015 07:28)\r\n") << t.name;
        EXPECT_EQ(pellidoSetting(("installed__" + t.name).c_str()), newStamp) << t.name;
        EXPECT_EQ(readFile(toolDir(t.name) + "readme.txt"), t.name + " 2") << t.name;
    }
    EXPECT_FALSE(exists(installDir + "temp.zip"));
}

TEST_F(UpdatePass, SilentLoginRunShowsNothingUntilAToolChanges)
{
    Tool first = tool("Alpha");
    Tool second = tool("Bravo");
    std::vector<Tool> tools = {first, second};
    for (const Tool& t : tools) {
        serveTool(t);
        markInstalled(t.name, newStamp);
        CreateDirectoryA(toolDir(t.name).c_str(), nullptr);
    }
    writeCatalogue(tools);

    RunResult quiet = run("-update -silent");
    EXPECT_FALSE(quiet.windowShown);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_TRUE(quiet.boxes.empty());

    // The second tool changed: its installation reveals the log, with every
    // line written before it, and the run then waits for Ok.
    second.stamp = "Thu, 22 Oct 2015 09:10:00 GMT";
    serveTool(second);
    RunResult revealed = run("-update -silent");
    EXPECT_TRUE(revealed.windowShown);
    EXPECT_EQ(revealed.exitCode, 0);
    EXPECT_EQ(revealed.log.find(banner), 0u);
    EXPECT_EQ(lineOf(revealed.log, "Alpha"), "Up to date (21 Oct 2015 07:28)\r\n");
    EXPECT_EQ(lineOf(revealed.log, "Bravo"), "Updating (22 Oct 2015 09:10)\r\n");
    EXPECT_EQ(pellidoSetting("installed__Bravo"), second.stamp);
}

// The login run at a moment without network: nothing is shown and nothing
// asked, the log file names each host that could not be reached once (the
// download host is not asked again for the other tools), and the exit code
// tells that tools failed.
TEST_F(UpdatePass, SilentRunWithTheHostsDownShowsNothingAndLogsEachHostOnce)
{
    std::vector<Tool> tools = {tool("Alpha"), tool("Bravo"), tool("Charlie")};
    writeCatalogue(tools);
    for (const Tool& t : tools) {
        markInstalled(t.name, oldStamp);
        CreateDirectoryA(toolDir(t.name).c_str(), nullptr);
    }
    std::string siteHost = webServerHost(site());
    siteServer.reset();  // and no home server either

    RunResult offline = run("-update -silent");
    EXPECT_EQ(offline.exitCode, 2);
    EXPECT_TRUE(offline.boxes.empty()) << offline.boxes.front();
    EXPECT_FALSE(offline.windowShown);

    std::string logged = readFile(installDir + "Pellido.log");
    ASSERT_EQ(logged.rfind("*** ", 0), 0u) << logged;
    EXPECT_NE(logged.find(std::string("Pellido ") + programVersion), std::string::npos) << logged;
    EXPECT_NE(logged.substr(0, logged.find("\r\n")).find("-update -silent"), std::string::npos) << logged;
    for (const Tool& t : tools) {
        EXPECT_EQ(lineOf(logged, t.name), "Failed\r\n") << logged;
        EXPECT_EQ(pellidoSetting(("installed__" + t.name).c_str()), oldStamp) << t.name;
    }
    auto linesNaming = [&](const std::string& host) {
        int lines = 0;
        for (size_t at = 0, end; at < logged.size(); at = end + 2) {
            end = logged.find("\r\n", at);
            if (end == std::string::npos)
                end = logged.size();
            lines += logged.substr(at, end - at).find(host) != std::string::npos;
        }
        return lines;
    };
    EXPECT_EQ(linesNaming(siteHost), 1) << logged;
    EXPECT_EQ(linesNaming(updaterHost), 1) << logged;
}

TEST_F(UpdatePass, OneRunAtATimeTheOthersWait)
{
    Tool slow = tool("India");
    slow.files = {ZipEntry("tool.exe", sampleBytes(60000, 3, 0))};
    Tool other = tool("Juliet");
    std::vector<Tool> tools = {slow, other};
    writeCatalogue(tools);
    for (const Tool& t : tools)
        markInstalled(t.name, oldStamp);
    WebObject served;
    served.body = buildZip(slow.files);
    served.lastModified = newStamp;
    served.pieceSize = 2000;
    served.pieceDelayMs = 100;  // about three seconds
    serveObject(site(), slow.source(), served);
    serveTool(other);

    // The login run fetches the slow archive and holds the lock meanwhile.
    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram login = startPellido(exe, "-update -silent");
    ASSERT_TRUE(waitUntil([&] { return count(requestsFor(slow.source()), "GET") == 1; }, 20000));

    // A second run waits, and Cancel ends its wait with exit code 0.
    const std::string waiting = "Waiting for another Pellido to finish ...\r\n";
    StartedProgram impatient = startPellido(exe, "-update");
    HWND impatientLog = waitForWindow("Pellido", impatient.id, 20000);
    ASSERT_NE(impatientLog, nullptr);
    EXPECT_TRUE(waitUntil([&] { return controlText(impatientLog, 1000).find(waiting) != std::string::npos; },
                          30000));
    pressButton(impatientLog, IDCANCEL);
    EXPECT_EQ(waitForExit(impatient, 10000), 0);
    EXPECT_EQ(WaitForSingleObject(login.process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first run goes on";

    // A third run waits until the first has ended, then finds everything current.
    StartedProgram patient = startPellido(exe, "-update");
    HWND patientLog = waitForWindow("Pellido", patient.id, 20000);
    ASSERT_NE(patientLog, nullptr);
    EXPECT_TRUE(waitUntil([&] { return controlText(patientLog, 1000).find(waiting) != std::string::npos; },
                          30000));
    EXPECT_EQ(finishAtLogOk(login), 0);
    EXPECT_TRUE(waitUntil([&] { return controlText(patientLog, IDCANCEL) == "Ok"; }, 60000));
    std::string log = controlText(patientLog, 1000);
    EXPECT_EQ(finishAtLogOk(patient), 0);
    EXPECT_TRUE(stopAnsweringMessageBoxes().empty());

    EXPECT_EQ(lineOf(log, "India"), "Up to date (21 Oct 2015 07:28)\r\n") << log;
    EXPECT_EQ(lineOf(log, "Juliet"), "Up to date (21 Oct 2015 07:28)\r\n") << log;
    for (const Tool& t : tools)
        EXPECT_EQ(count(requestsFor(t.source()), "GET"), 1) << t.name << ": extracted once";
}

// A catalogue longer than the dialog's fifteen rows: the user scrolls to the
// twentieth tool, ticks it, and it is installed, the others left alone.
TEST_F(UpdatePass, TheTwentiethToolIsInstalledThroughTheScrolledSelection)
{
    std::vector<Tool> tools;
    for (int i = 1; i <= 20; ++i)
        tools.push_back(tool("Tool" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
    serveTool(tools.back());
    writeCatalogue(tools);
    RunResult run = runInteractive([](HWND dialog) {
        PostMessageA(GetDlgItem(dialog, IDC_ROW_SCROLL), WM_KEYDOWN, VK_END, 1);
        const int lastRow = IDC_FIRST_PROGRAM_BOX + 3 * 14;
        ASSERT_TRUE(waitUntil([&] { return controlText(dialog, lastRow) == "Tool20"; }));
        setChecked(dialog, lastRow, true);
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_EQ(readFile(toolDir("Tool20") + "tool.exe"), "Tool20 program 2");
    EXPECT_EQ(pellidoSetting("installed__Tool20"), newStamp);
    EXPECT_EQ(pellidoSetting("installed__Tool19"), "<missing>");
}

TEST_F(UpdatePass, TheSelectionInstallsRemovesAndSetsTheLoginCheck)
{
    std::vector<Tool> tools = {tool("Kilo"), tool("Lima"), tool("Mike")};
    for (const Tool& t : tools)
        serveTool(t);
    writeCatalogue(tools);
    const std::string loginLink = startupLink("Pellido Check for updates");

    // Rows in catalogue order: Kilo 1001-1003, Lima 1004-1006, Mike 1007-1009.
    RunResult installed = runInteractive([](HWND dialog) {
        for (int box : {1001, 1002, 1004, 1006, 1007, 2000})
            setChecked(dialog, box, true);
    });
    EXPECT_EQ(installed.exitCode, 0);
    EXPECT_TRUE(installed.boxes.empty()) << installed.boxes.front();
    for (const Tool& t : tools) {
        EXPECT_EQ(lineOf(installed.log, t.name), "Installing (21 Oct 2015 07:28)\r\n") << t.name;
        EXPECT_EQ(pellidoSetting(("installed__" + t.name).c_str()), newStamp) << t.name;
        EXPECT_EQ(readFile(toolDir(t.name) + "tool.exe"), t.name + " program 2") << t.name;
        EXPECT_EQ(readShellLink(startMenuLink(t.name)).target, toolDir(t.name) + "tool.exe") << t.name;
    }
    EXPECT_EQ(readShellLink(startupLink("Kilo")).target, toolDir("Kilo") + "tool.exe");
    EXPECT_FALSE(exists(startupLink("Lima")));
    EXPECT_EQ(readShellLink(quickLaunchLink("Lima")).target, toolDir("Lima") + "tool.exe");
    EXPECT_FALSE(exists(quickLaunchLink("Kilo")));
    LinkFields login = readShellLink(loginLink);
    EXPECT_EQ(login.target, exe);
    EXPECT_EQ(login.arguments, "-update -silent");
    EXPECT_EQ(login.description, "Pellido Check for updates");
    EXPECT_EQ(webServerConnections(site()), 1);
    EXPECT_FALSE(exists(installDir + "temp.zip"));

    // Unticked: Kilo with all three of its boxes, Mike, and Lima, one of
    // whose files is in use. A removed tool's Startup and Quick Launch
    // shortcuts go whatever the boxes said, the user's copy under Mike's name
    // included. Lima's removal stops part way: it stays recorded, but not as
    // current.
    writeFile(startupLink("Mike"), "a Startup shortcut under the tool's name");
    HANDLE inUse = CreateFileA((toolDir("Lima") + "tool.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    RunResult removed = runInteractive([](HWND dialog) {
        for (int box : {1001, 1002, 1004, 1007, 2000})
            setChecked(dialog, box, false);
    });
    CloseHandle(inUse);
    EXPECT_EQ(removed.exitCode, 2);  // Lima's removal failed
    std::vector<std::string> expectedBoxes = {
        "Pellido Error|Failed to remove directory: " + toolDir("Lima"),
        "Pellido Error|Failed to remove: " + toolDir("Lima"),
    };
    EXPECT_EQ(removed.boxes, expectedBoxes);
    for (const char* name : {"Kilo", "Lima", "Mike"})
        EXPECT_EQ(lineOf(removed.log, name), "Removing\r\n") << name;
    for (const char* name : {"Kilo", "Mike"}) {
        EXPECT_FALSE(exists(toolDir(name))) << name;
        EXPECT_FALSE(exists(startMenuLink(name))) << name;
        EXPECT_FALSE(exists(startupLink(name))) << name;
        EXPECT_EQ(pellidoSetting(("installed__" + std::string(name)).c_str()), "<missing>") << name;
        EXPECT_EQ(pellidoSetting(("removed__" + std::string(name)).c_str()), "1") << name;
    }
    EXPECT_NE(pellidoSetting("installed__Lima"), "<missing>");
    EXPECT_NE(pellidoSetting("installed__Lima"), newStamp);
    EXPECT_EQ(pellidoSetting("removed__Lima"), "<missing>");
    EXPECT_TRUE(exists(startMenuLink("Lima")));
    EXPECT_FALSE(exists(loginLink));

    // Ticked again, Lima is fetched whole instead of passing for current.
    RunResult again = runInteractive([](HWND dialog) { setChecked(dialog, 1004, true); });
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.boxes.empty()) << again.boxes.front();
    EXPECT_EQ(lineOf(again.log, "Lima"), "Updating (21 Oct 2015 07:28)\r\n");
    EXPECT_EQ(readFile(toolDir("Lima") + "tool.exe"), "Lima program 2");
    EXPECT_EQ(pellidoSetting("installed__Lima"), newStamp);

    // An update run leaves the login shortcut alone, whatever it finds.
    writeFile(loginLink, "made by the user");
    EXPECT_EQ(run("-update").exitCode, 0);
    EXPECT_EQ(readFile(loginLink), "made by the user");
}

TEST_F(UpdatePass, ALoginRunWaitsWhileTheSelectionIsOpen)
{
    std::vector<Tool> tools = {tool("Kilo"), tool("Lima")};
    for (const Tool& t : tools) {
        serveTool(t);
        markInstalled(t.name, oldStamp);
    }
    writeCatalogue(tools);

    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram interactive = startPellido(exe);
    HWND dialog = selectionDialog(interactive);
    ASSERT_NE(dialog, nullptr);
    StartedProgram login = startPellido(exe, "-update -silent");
    Sleep(1500);
    EXPECT_EQ(WaitForSingleObject(login.process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it waits";
    EXPECT_TRUE(webServerRequests(site()).empty()) << "and touches nothing meanwhile";

    pressButton(dialog, IDOK);
    EXPECT_EQ(finishAtLogOk(interactive), 0);
    bool loginShown = false;
    EXPECT_TRUE(waitUntil([&] {
        loginShown = loginShown || windowShown("Pellido", login.id);
        return WaitForSingleObject(login.process, 0) == WAIT_OBJECT_0;
    }, 30000));
    EXPECT_FALSE(loginShown) << "everything was current by then";
    EXPECT_EQ(waitForExit(login), 0);
    EXPECT_TRUE(stopAnsweringMessageBoxes().empty());
    for (const Tool& t : tools) {
        EXPECT_EQ(count(requestsFor(t.source()), "GET"), 1) << t.name << ": extracted once";
        EXPECT_EQ(count(requestsFor(t.source()), "HEAD"), 2) << t.name << ": asked by both";
    }
}

// A folder the user already had under a tool's name is not the tool's: the
// first install leaves it as it was and the tool uninstalled, and the
// uninstall, which removes tool folders whole, keeps it byte for byte. An
// empty folder is taken as it is. The rule holds whichever way the tool is
// checked: by its archive's date, or by the checksum its entry promises
// (which asks the download host nothing before the download).
TEST_F(UpdatePass, AFirstInstallIntoAFolderOfTheUsersIsRefusedAndTheUninstallKeepsIt)
{
    const std::map<std::string, std::string> usersFiles = {{"tool.exe", "the user's own program"},
                                                           {"notes\\readme.txt", "the user's own notes"}};
    struct Case {
        const char* name;
        bool checksum;
        bool usersFolder;  // else an empty folder
    } const cases[] = {
        {"Kilo", false, true},
        {"Lima", false, false},
        {"Mike", true, true},
        {"November", true, false},
    };
    std::vector<Tool> tools;
    for (const Case& c : cases) {
        Tool made = tool(c.name);
        if (c.checksum)
            made.sha256 = archiveSha256(made);
        serveTool(made);
        tools.push_back(made);
        ASSERT_TRUE(CreateDirectoryA(toolDir(c.name).c_str(), nullptr));
        if (c.usersFolder) {
            ASSERT_TRUE(CreateDirectoryA((toolDir(c.name) + "notes").c_str(), nullptr));
            for (const auto& file : usersFiles)
                writeFile(toolDir(c.name) + file.first, file.second);
        }
    }
    writeCatalogue(tools);

    RunResult first = runInteractive([](HWND dialog) {
        for (int row = 0; row < 4; ++row)
            setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3 * row, true);
    });
    EXPECT_EQ(first.exitCode, 2);  // the users' folders failed
    std::vector<std::string> expectedBoxes;
    std::vector<std::string> kept;
    for (size_t i = 0; i < tools.size(); ++i) {
        const Case& c = cases[i];
        if (c.usersFolder) {
            expectedBoxes.push_back("Pellido Error|Failed to install into a folder that is not empty: " +
                                    toolDir(c.name));
            for (const auto& file : usersFiles)
                kept.push_back(c.name + std::string("\\") + file.first);
            EXPECT_EQ(lineOf(first.log, c.name), "Installing * Failed!\r\n") << c.name;
            EXPECT_EQ(filesBelow(toolDir(c.name)), usersFiles) << c.name;
            EXPECT_EQ(pellidoSetting(("installed__" + std::string(c.name)).c_str()), "<missing>") << c.name;
            EXPECT_TRUE(requestsFor(tools[i].source()).empty()) << c.name << ": nothing asked";
        } else {
            EXPECT_EQ(lineOf(first.log, c.name), "Installing (21 Oct 2015 07:28)\r\n") << c.name;
            EXPECT_EQ(readFile(toolDir(c.name) + "tool.exe"), c.name + std::string(" program 2")) << c.name;
        }
    }
    EXPECT_EQ(first.boxes, expectedBoxes);

    StartedProgram program = startPellido(exe, "-uninstall");
    HWND dialog = waitForWindow("Uninstall Pellido", program.id, 20000);
    ASSERT_NE(dialog, nullptr);
    startAnsweringMessageBoxes(IDCANCEL, true);
    pressButton(dialog, IDOK);
    EXPECT_EQ(waitForExit(program), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    EXPECT_EQ(boxes, std::vector<std::string>{"Pellido Error|The installation directory was kept, since it holds "
                                              "files that Pellido did not install or could not remove:\n" +
                                              installDir});
    // The interpreter goes on after the program has ended.
    EXPECT_TRUE(waitUntil([&] {
        return !exists(exe) && !exists(installDir + "Pellido.bat") && !exists(toolDir("Lima")) &&
               !exists(toolDir("November"));
    }, 20000));
    std::vector<std::string> left;
    for (const auto& file : filesBelow(installDir))
        left.push_back(file.first);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

// A run of another session (or user) working in the same installation
// directory holds its lock file there; the session's own lock does not see
// it. This run waits for it before it touches anything, then goes on.
TEST_F(UpdatePass, ARunWaitsForAnotherSessionsRunInTheSameDirectory)
{
    Tool kilo = tool("Kilo");
    serveTool(kilo);
    writeCatalogue({kilo});
    markInstalled(kilo.name, oldStamp);
    HANDLE otherSession = CreateFileA((installDir + "Pellido.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(otherSession, INVALID_HANDLE_VALUE);

    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram waiting = startPellido(exe, "-update");
    HWND log = waitForWindow("Pellido", waiting.id, 20000);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(waitUntil(
        [&] { return controlText(log, 1000).find("Waiting for another Pellido to finish ...") != std::string::npos; },
        30000));
    EXPECT_TRUE(requestsFor(kilo.source()).empty()) << "nothing is asked while the other run works";
    CloseHandle(otherSession);
    EXPECT_TRUE(waitUntil([&] { return controlText(log, IDCANCEL) == "Ok"; }, 60000));
    std::string text = controlText(log, 1000);
    EXPECT_EQ(finishAtLogOk(waiting), 0);
    EXPECT_TRUE(stopAnsweringMessageBoxes().empty());
    EXPECT_EQ(lineOf(text, "Kilo"), "Updating (21 Oct 2015 07:28)\r\n") << text;
    EXPECT_FALSE(exists(installDir + "Pellido.lock"));
}

// A long archive from a slow server: the log window shows how far it is (text
// and bar below the log, moving), and Cancel in the middle ends the run at
// once with the tool exactly as it was and nothing of the download left.
TEST_F(UpdatePass, ALongDownloadShowsItsProgressAndCancelStopsIt)
{
    Tool slow = tool("Kilo");
    // Stored, so the archive is as long as its data: 2 MiB at about 80 KiB/s.
    ZipEntry bulk("data.bin", std::string(2 * 1024 * 1024, 'k'));
    bulk.method = 0;
    slow.files.push_back(bulk);
    writeCatalogue({slow});
    markInstalled(slow.name, oldStamp);
    CreateDirectoryA(installDir.c_str(), nullptr);
    CreateDirectoryA(toolDir(slow.name).c_str(), nullptr);
    writeFile(toolDir(slow.name) + "readme.txt", "Kilo 1");

    WebObject archive;
    archive.body = buildZip(slow.files);
    archive.lastModified = newStamp;
    archive.pieceSize = 4096;
    archive.pieceDelayMs = 50;
    serveObject(site(), slow.source(), archive);

    std::vector<std::string> texts;
    std::vector<int> positions;
    DWORD pressed = 0, ended = 0;
    RunResult cancelled = run("-update", [&](StartedProgram& program, HWND log) {
        HWND text = GetDlgItem(log, IDC_DOWNLOAD_TEXT);
        HWND bar = GetDlgItem(log, IDC_DOWNLOAD_BAR);
        if (!text || !IsWindowVisible(text) || !bar)
            return false;
        std::string shown = windowText(text);
        int position = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
        if (texts.empty() || shown != texts.back()) {
            texts.push_back(shown);
            positions.push_back(position);
        }
        if (texts.size() < 3)
            return false;
        saveWindowShot(log, "screenshots/download-progress.png");
        pressed = GetTickCount();
        pressButton(log, IDCANCEL);
        WaitForSingleObject(program.process, 10000);
        ended = GetTickCount();
        return true;
    });

    ASSERT_GE(texts.size(), 3u) << cancelled.log;
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].rfind("Downloading: ", 0), 0u) << texts[i];
        EXPECT_NE(texts[i].find(" of 2.0 MB"), std::string::npos) << texts[i];
        if (i > 0) {
            EXPECT_GE(positions[i], positions[i - 1]);
        }
    }
    EXPECT_GT(positions.back(), 0);
    EXPECT_LT(positions.back(), 1000);
    EXPECT_LT(ended - pressed, 1000u);
    EXPECT_EQ(cancelled.exitCode, 0);
    EXPECT_TRUE(cancelled.boxes.empty()) << cancelled.boxes.front();
    EXPECT_LT(webServerBodyBytes(site()), static_cast<long long>(archive.body.size()));
    // The tool as it was: its files, its stamp, nothing staged or downloaded.
    EXPECT_EQ(readFile(toolDir(slow.name) + "readme.txt"), "Kilo 1");
    EXPECT_FALSE(exists(toolDir(slow.name) + "data.bin"));
    EXPECT_EQ(pellidoSetting("installed__Kilo"), oldStamp);
    EXPECT_FALSE(exists(installDir + "temp.zip"));
    EXPECT_FALSE(exists(installDir + "PELLIDO.STG"));
}

// A tool the publisher drops from the catalogue leaves with the next run, a
// silent login run too, as an unticked one does: its folder, its shortcuts
// and its record, with a line in the log naming it. A tool an earlier
// version installed gets its folder recorded while the catalogue still lists
// it; one that was dropped before that keeps its folder, which nothing
// recorded as the program's, and loses its shortcuts all the same. A
// catalogue that cannot be read drops nothing.
TEST_F(UpdatePass, AToolTheCatalogueDropsLeavesWithTheNextRun)
{
    Tool alpha = tool("Alpha");
    alpha.autostart = true;
    alpha.quicklaunch = true;
    Tool bravo = tool("Bravo");
    Tool charlie = tool("Charlie");
    std::vector<Tool> tools = {alpha, bravo, charlie};
    for (const Tool& t : tools)
        serveTool(t);
    writeCatalogue(tools);
    markInstalled("Alpha", oldStamp);
    markInstalled("Bravo", oldStamp);
    // Installed by an earlier version, which recorded nothing but the stamp:
    // Charlie still listed, Delta already dropped.
    const std::map<std::string, std::string> deltasFiles = {{"tool.exe", "Delta program 1"}};
    for (const char* name : {"Charlie", "Delta"}) {
        markInstalled(name, newStamp);
        ASSERT_TRUE(CreateDirectoryA(toolDir(name).c_str(), nullptr));
        writeFile(toolDir(name) + "tool.exe", name + std::string(" program 1"));
        writeFile(startupLink(name), "the tool's Startup shortcut");
        writeFile(startMenuLink(name), "the tool's Start menu shortcut");
    }

    RunResult first = run("-update");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.boxes.empty()) << first.boxes.front();
    EXPECT_EQ(lineOf(first.log, "Charlie"), "Up to date (21 Oct 2015 07:28)\r\n");
    EXPECT_EQ(lineOf(first.log, "Delta"),
              "Removing (no longer in the catalogue; its folder is not recorded as Pellido's and stays)\r\n")
        << first.log;
    EXPECT_EQ(filesBelow(toolDir("Delta")), deltasFiles);
    EXPECT_FALSE(exists(startupLink("Delta")));
    EXPECT_FALSE(exists(startMenuLink("Delta")));
    EXPECT_EQ(pellidoSetting("installed__Delta"), "<missing>");
    EXPECT_EQ(pellidoSetting("removed__Delta"), "<missing>");
    for (const Tool& t : tools)
        EXPECT_EQ(pellidoSetting(("folder__" + t.name).c_str()), toolDir(t.name)) << t.name;
    EXPECT_TRUE(exists(startupLink("Alpha")));
    EXPECT_TRUE(exists(quickLaunchLink("Alpha")));

    // A portal's page where the catalogue was lists nothing, yet drops nothing.
    writeFile(installDir + "Pellido.txt", "<html><body>Sign in first</body></html>\n");
    run("-update");
    for (const Tool& t : tools) {
        EXPECT_TRUE(exists(toolDir(t.name) + "tool.exe")) << t.name;
        EXPECT_NE(pellidoSetting(("installed__" + t.name).c_str()), "<missing>") << t.name;
    }
    EXPECT_TRUE(exists(startupLink("Alpha")));

    // An entry the catalogue names but the reading refuses (a checksum that is
    // none) is still the publisher's: its tool is left as it is, not dropped.
    Tool mistyped = bravo;
    mistyped.sha256 = "not-a-checksum";
    writeCatalogue({alpha, mistyped, charlie});
    RunResult refused = run("-update");
    ASSERT_EQ(refused.boxes.size(), 1u) << refused.log;
    EXPECT_NE(refused.boxes[0].find("Program checksum or size is not valid, left out: Bravo"), std::string::npos)
        << refused.boxes[0];
    EXPECT_EQ(lineOf(refused.log, "Bravo"), "<no line for Bravo>") << refused.log;
    EXPECT_EQ(readFile(toolDir("Bravo") + "tool.exe"), "Bravo program 2");
    EXPECT_NE(pellidoSetting("installed__Bravo"), "<missing>");

    // The publisher drops Alpha and Charlie: the login run removes both, and
    // shows it.
    writeCatalogue({bravo});
    RunResult login = run("-update -silent");
    EXPECT_EQ(login.exitCode, 0);
    EXPECT_TRUE(login.boxes.empty()) << login.boxes.front();
    EXPECT_TRUE(login.windowShown);
    EXPECT_EQ(lineOf(login.log, "Bravo"), "Up to date (21 Oct 2015 07:28)\r\n");
    EXPECT_EQ(readFile(toolDir("Bravo") + "tool.exe"), "Bravo program 2");
    for (const char* name : {"Alpha", "Charlie"}) {
        EXPECT_EQ(lineOf(login.log, name), "Removing (no longer in the catalogue)\r\n") << login.log;
        EXPECT_FALSE(exists(toolDir(name))) << name;
        for (const std::string& link : {startMenuLink(name), startupLink(name), quickLaunchLink(name)})
            EXPECT_FALSE(exists(link)) << link;
        for (const char* value : {"installed__", "folder__", "removed__"})
            EXPECT_EQ(pellidoSetting((value + std::string(name)).c_str()), "<missing>") << value << name;
    }
    EXPECT_EQ(filesBelow(toolDir("Delta")), deltasFiles);
}

// A first install's folder is recorded as the program's before any of its
// files move in, so a run stopped anywhere never leaves a full folder that
// nothing records (later installs would refuse it as the user's, and the
// uninstall would keep it). When that record cannot be written, nothing moves.
TEST_F(UpdatePass, AFirstInstallIsRecordedBeforeItsFilesMoveIn)
{
    Tool kilo = tool("Kilo");
    serveTool(kilo);
    writeCatalogue({kilo});
    ASSERT_TRUE(refuseSettingsWrites());

    RunResult result = runInteractive([](HWND dialog) { setChecked(dialog, IDC_FIRST_PROGRAM_BOX, true); });
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.boxes,
              std::vector<std::string>{"Pellido Error|Failed to write program registry setting: installed__Kilo"});
    EXPECT_EQ(lineOf(result.log, "Kilo"), "Installing (21 Oct 2015 07:28) * Failed!\r\n") << result.log;
    EXPECT_FALSE(exists(toolDir("Kilo")));
    EXPECT_FALSE(exists(installDir + "PELLIDO.STG"));
    EXPECT_FALSE(exists(installDir + "temp.zip"));
}

// A tool recorded as installed whose folder is gone (a first install stopped
// before its files moved in, or a folder deleted by hand) is unticked like
// any other: its shortcuts and its record go, and nothing is reported.
TEST_F(UpdatePass, AnInstalledToolWhoseFolderIsGoneIsRemovedWhenUnticked)
{
    Tool kilo = tool("Kilo");
    writeCatalogue({kilo});
    markInstalled("Kilo", oldStamp);
    writeFile(startupLink("Kilo"), "the tool's Startup shortcut");

    RunResult removed = runInteractive([](HWND dialog) { setChecked(dialog, IDC_FIRST_PROGRAM_BOX, false); });
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_TRUE(removed.boxes.empty()) << removed.boxes.front();
    EXPECT_EQ(lineOf(removed.log, "Kilo"), "Removing\r\n");
    EXPECT_FALSE(exists(startupLink("Kilo")));
    EXPECT_EQ(pellidoSetting("installed__Kilo"), "<missing>");
    EXPECT_EQ(pellidoSetting("removed__Kilo"), "1");
}
