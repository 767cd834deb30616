// The self-update, the end of a cancelled pass and the registration, end to
// end: the installed program (built for a home server of these cases alone)
// against that server, which offers releases signed with the build's
// throwaway key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "update_scenario.h"

namespace {

const char homeHost[] = PELLIDO_RELEASE_HOST;
const char uninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido";

std::string release(const char* name) { return readFile(buildPath(std::string("releases/") + name)); }

std::string registryValue(const char* key, const char* name)
{
    char value[1024] = "";
    DWORD size = sizeof value - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return "<missing>";
    return value;
}

// A REG_DWORD value, or -1 when it is missing or of another type.
long long registryNumber(const char* key, const char* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return -1;
    return value;
}

void writeRegistryText(const char* key, const char* name, const char* text)
{
    RegSetKeyValueA(HKEY_CURRENT_USER, key, name, REG_SZ, text, static_cast<DWORD>(strlen(text) + 1));
}

std::string listedBoxes(const std::vector<std::string>& boxes)
{
    std::string text;
    for (const std::string& box : boxes)
        text += box + "\n";
    return text;
}

// The program's log window while it is shown, else null.
HWND logWindow(const StartedProgram& program) { return waitForWindow("Pellido", program.id, 0); }

WebObject body(const std::string& text, int status = 200)
{
    WebObject object;
    object.body = text;
    object.status = status;
    return object;
}

class SelfUpdate : public UpdateScenario {
protected:
    void SetUp() override
    {
        UpdateScenario::SetUp();
        ASSERT_TRUE(CopyFileA(buildPath("releases/current.exe").c_str(), exe.c_str(), FALSE));
        homeServer = startWebServer(homeHost);
        ASSERT_TRUE(homeServer);
        writeCatalogue({}, "");  // autoupdate as built in: on
        installed = readFile(exe);
    }
    void TearDown() override
    {
        homeServer.reset();
        UpdateScenario::TearDown();
    }
    WebServer* home() { return homeServer.get(); }
    // Offers `version` with an executable and its signature.
    void offer(const std::string& version, const WebObject& program, const WebObject& signature)
    {
        serveObject(home(), "Pellido/version", body(version));
        serveObject(home(), "Pellido/Pellido_x64.exe", program);
        serveObject(home(), "Pellido/Pellido_x64.exe.sig", signature);
    }
    int programRequests()
    {
        int n = 0;
        for (const WebRequest& request : webServerRequests(home()))
            n += request.path == "/Pellido/Pellido_x64.exe";
        return n;
    }

    WebServerPtr homeServer{nullptr, &stopWebServer};
    std::string installed;  // the installed executable's bytes before the run
};

}  // namespace

// A newer signed release, numbered in three parts or in four, is installed
// once; the new program's first run deletes the old file and remakes the
// Start menu entries, and no later run downloads it again or touches them.
TEST_F(SelfUpdate, InstallsANewerSignedReleaseOnceAndKeepsTheOldFileUntilTheNextRun)
{
    struct Case {
        const char* version;
        const char* program;
        const char* signature;
    } cases[] = {
        {TEST_VERSION_NEXT, "next.exe", "next.sig"},
        {TEST_VERSION_FOURPART, "fourpart.exe", "fourpart.sig"},
    };
    const std::string installMore = zorvatekStartMenu() + "Pellido\\Install more.lnk";
    for (const Case& c : cases) {
        const std::string next = release(c.program);
        ASSERT_FALSE(next.empty()) << c.version;
        writeFile(exe, installed);
        DeleteFileA((exe + "_old").c_str());
        DeleteFileA(installMore.c_str());
        offer(std::string(c.version) + "\r\n", body(next), body(release(c.signature)));
        const int requestsBefore = programRequests();

        RunResult updated = run("-update");
        EXPECT_EQ(updated.exitCode, 0) << c.version;
        EXPECT_TRUE(updated.boxes.empty()) << c.version << ": " << listedBoxes(updated.boxes);
        EXPECT_NE(updated.log.find(std::string("\r\nUpdating Pellido to version: ") + c.version + "\r\n"),
                  std::string::npos) << updated.log;
        EXPECT_TRUE(readFile(exe) == next) << c.version << ": the installed file is the release, byte for byte";
        EXPECT_TRUE(readFile(exe + "_old") == installed) << c.version;
        EXPECT_FALSE(exists(exe + "_tmp")) << c.version;
        EXPECT_EQ(programRequests(), requestsBefore + 1) << c.version;

        // The new program's first run deletes the old file and remakes the
        // Start menu entries; the runs after it find no old file and leave
        // them alone, and none downloads the release again.
        EXPECT_FALSE(exists(installMore)) << c.version;
        for (int i = 0; i < 3; ++i) {
            RunResult later = run("-update");
            EXPECT_EQ(later.exitCode, 0) << c.version << " " << i;
            EXPECT_TRUE(later.boxes.empty()) << c.version << " " << i << ": " << listedBoxes(later.boxes);
            EXPECT_EQ(later.log.find("Updating Pellido"), std::string::npos) << c.version << " is current now";
            EXPECT_FALSE(exists(exe + "_old")) << c.version << " " << i;
            if (i == 0) {
                EXPECT_EQ(readShellLink(installMore).target, exe) << c.version;
                DeleteFileA(installMore.c_str());
            } else {
                EXPECT_FALSE(exists(installMore)) << c.version << " " << i;
            }
        }
        EXPECT_EQ(programRequests(), requestsBefore + 1) << c.version;
        EXPECT_EQ(pellidoSetting("Version"), c.version);
        EXPECT_EQ(registryValue(uninstallKey, "DisplayVersion"), c.version);
    }
}

// An installation an earlier version copied read-only from a CD, with the
// read-only old file its last replacement left: the next release still
// replaces it, and the copies it makes can be deleted.
TEST_F(SelfUpdate, AReadOnlyInstallationIsStillReplaced)
{
    writeFile(exe + "_old", installed);
    for (const std::string& file : {exe, exe + "_old"})
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY)) << file;
    const std::string next = release("next.exe");
    offer(TEST_VERSION_NEXT, body(next), body(release("next.sig")));

    RunResult updated = run("-update");
    EXPECT_EQ(updated.exitCode, 0);
    EXPECT_TRUE(updated.boxes.empty()) << updated.boxes.front();
    EXPECT_TRUE(readFile(exe) == next);
    EXPECT_TRUE(readFile(exe + "_old") == installed);
    EXPECT_FALSE(GetFileAttributesA((exe + "_old").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(run("-update").exitCode, 0);
    EXPECT_FALSE(exists(exe + "_old")) << "the new program's first run deletes it";
    EXPECT_EQ(programRequests(), 1);
}

TEST_F(SelfUpdate, RefusedReleasesLeaveTheInstalledProgramAsItWas)
{
    const std::string next = release("next.exe");
    const std::string signature = release("next.sig");
    std::string tampered = next;
    tampered[tampered.size() / 2] ^= 0x20;
    // Refused by its declared length before the body is read; the server then
    // cuts the connection, since Wine's WinINet would otherwise read the rest
    // off a kept connection when the request closes.
    WebObject hugeBody = body(std::string(70 << 20, 'M'));
    hugeBody.breakAfter = 1 << 20;
    struct Case {
        const char* what;
        WebObject program;
        WebObject signature;
    } cases[] = {
        {"a tampered byte", body(tampered), body(signature)},
        {"signed by another key", body(next), body(release("next.other.sig"))},
        {"no signature", body(next), body("<html>Not found</html>", 404)},
        {"a short signature", body(next), body(signature.substr(0, 63))},
        {"a long signature", body(next), body(signature + '\0')},
        {"an older signed release", body(release("older.exe")), body(release("older.sig"))},
        {"an error page", body("<html>Not found</html>", 404), body(signature)},
        {"70 MB of data", hugeBody, body(signature)},
        {"a signature of 0 bytes", body(next), body("")},
        {"the signature followed by 10 MB", body(next), body(signature + std::string(10 << 20, 'S'))},
        {"a signed file that is no program", body(readFile(buildPath("signed/payload.bin"))),
         body(readFile(buildPath("signed/payload.release.sig")))},
        {"the signature of another release", body(next), body(release("older.sig"))},
        // Signed, newer and this program, but built for another home server.
        {"a release for another home server", body(release("next_e2e.exe")), body(release("next_e2e.sig"))},
    };
    // A silent run only logs the failure: the login check asks nothing that
    // the next release may mend.
    const std::string message = std::string("Failed to retrieve new version from: ") + homeHost + "\r\n";
    for (const Case& c : cases) {
        offer(TEST_VERSION_NEXT, c.program, c.signature);
        // Each case is a first refusal: none is skipped as refused before.
        for (const char* name : {"RefusedRelease", "RefusedReleaseModified"})
            RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Ondravel\\Pellido", name);
        std::string logBefore = readFile(installDir + "Pellido.log");
        RunResult result = run("-update -silent");
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_TRUE(result.boxes.empty()) << c.what << ": " << listedBoxes(result.boxes);
        EXPECT_FALSE(result.windowShown) << c.what;
        std::string logged = readFile(installDir + "Pellido.log").substr(logBefore.size());
        EXPECT_NE(logged.find(message), std::string::npos) << c.what << ":\n" << logged;
        EXPECT_TRUE(readFile(exe) == installed) << c.what;
        EXPECT_FALSE(exists(exe + "_tmp")) << c.what;
        EXPECT_FALSE(exists(exe + "_old")) << c.what;
    }
}

// A release refused by its check is remembered by what was refused: the
// executable (its date and digest) with its signature, not the version text.
// Offered unchanged, it is not downloaded again where the server answers "not
// modified" (nor reported again), also under another text; a different file or
// another signature under the same text is fetched and checked. Every run is
// a silent login run: no box, and a refusal seen before shows no window.
TEST_F(SelfUpdate, ARefusedReleaseIsKnownByWhatWasRefusedNotByItsVersionText)
{
    const std::string next = release("next.exe");
    const std::string signature = release("next.sig");
    const std::string unfinished = next.substr(0, next.size() / 2);  // an upload not yet finished
    const std::string refusedDate = "Mon, 01 Jan 2024 10:00:00 GMT";
    const std::string laterDate = "Mon, 01 Jan 2024 10:01:00 GMT";
    struct Offer {
        std::string version;
        std::string program;
        std::string signature;
        std::string lastModified;  // empty: the server sends none
    };
    struct Case {
        const char* what;
        Offer refused;
        Offer then;
        bool downloadedAgain;  // the second run receives the executable's body
        bool installed;        // the second run installs it
    } cases[] = {
        {"the same file again", {TEST_VERSION_NEXT, unfinished, signature, refusedDate},
         {TEST_VERSION_NEXT, unfinished, signature, refusedDate}, false, false},
        {"the same file under another text", {TEST_VERSION_NEXT, unfinished, signature, refusedDate},
         {TEST_VERSION_NEXT ".0", unfinished, signature, refusedDate}, false, false},
        {"the same file from a server without dates", {TEST_VERSION_NEXT, unfinished, signature, ""},
         {TEST_VERSION_NEXT, unfinished, signature, ""}, true, false},
        {"the finished upload under the same text", {TEST_VERSION_NEXT, unfinished, signature, refusedDate},
         {TEST_VERSION_NEXT, next, signature, laterDate}, true, true},
        {"the same file with its right signature", {TEST_VERSION_NEXT, next, release("older.sig"), refusedDate},
         {TEST_VERSION_NEXT, next, signature, refusedDate}, true, true},
    };
    const std::string failed = std::string("Failed to retrieve new version from: ") + homeHost;
    const std::string refusedBefore = "was refused before and has not changed";
    auto serve = [&](const Offer& o) {
        WebObject program = body(o.program);
        program.lastModified = o.lastModified;
        offer(o.version, program, body(o.signature));
    };
    for (const Case& c : cases) {
        writeFile(exe, installed);
        DeleteFileA((exe + "_old").c_str());
        for (const char* name : {"RefusedRelease", "RefusedReleaseModified"})
            RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Ondravel\\Pellido", name);

        serve(c.refused);
        std::string logBefore = readFile(installDir + "Pellido.log");
        RunResult first = run("-update -silent");
        EXPECT_EQ(first.exitCode, 0) << c.what;
        EXPECT_TRUE(first.boxes.empty()) << c.what << ": " << listedBoxes(first.boxes);
        EXPECT_FALSE(first.windowShown) << c.what;
        std::string logged = readFile(installDir + "Pellido.log").substr(logBefore.size());
        EXPECT_NE(logged.find(failed), std::string::npos) << c.what << ":\n" << logged;
        EXPECT_TRUE(readFile(exe) == installed) << c.what;

        serve(c.then);
        size_t requestsBefore = webServerRequests(home()).size();
        logBefore = readFile(installDir + "Pellido.log");
        RunResult second = run("-update -silent");
        EXPECT_EQ(second.exitCode, 0) << c.what;
        EXPECT_TRUE(second.boxes.empty()) << c.what << ": " << listedBoxes(second.boxes);
        logged = readFile(installDir + "Pellido.log").substr(logBefore.size());
        // The executable's requests of the second run: one, conditional on
        // the refused file's date when the signature is the one refused with
        // it and the server gave a date.
        std::vector<WebRequest> asked;
        std::vector<WebRequest> requests = webServerRequests(home());
        for (size_t i = requestsBefore; i < requests.size(); ++i)
            if (requests[i].path == "/Pellido/Pellido_x64.exe")
                asked.push_back(requests[i]);
        ASSERT_EQ(asked.size(), 1u) << c.what;
        EXPECT_EQ(asked[0].ifModifiedSince, c.refused.signature == c.then.signature ? c.refused.lastModified : "")
            << c.what;
        bool notModified = !asked[0].ifModifiedSince.empty() && asked[0].ifModifiedSince == c.then.lastModified;
        EXPECT_EQ(!notModified, c.downloadedAgain) << c.what;
        if (c.installed) {
            EXPECT_TRUE(readFile(exe) == next) << c.what;
            EXPECT_EQ(logged.find(failed), std::string::npos) << c.what << ":\n" << logged;
        } else {
            EXPECT_FALSE(second.windowShown) << c.what;
            EXPECT_TRUE(readFile(exe) == installed) << c.what;
            EXPECT_NE(logged.find(refusedBefore), std::string::npos) << c.what << ":\n" << logged;
            EXPECT_EQ(logged.find(failed), std::string::npos) << c.what << ": reported once:\n" << logged;
        }
        EXPECT_FALSE(exists(exe + "_tmp")) << c.what;
    }
}

// The run is stopped at each point of the replacement. Afterwards the
// installed name, which the Start menu entries and the login shortcut start,
// always holds a whole program, and the next run finishes the update or makes
// it again.
TEST_F(SelfUpdate, AReplacementStoppedAnywhereLeavesAProgramThatFinishesIt)
{
    const std::string current = installed;
    const std::string next = release("next.exe");
    WebObject slowProgram = body(next);
    slowProgram.pieceSize = 64 * 1024;
    slowProgram.pieceDelayMs = 200;  // about four seconds for the whole file
    offer(TEST_VERSION_NEXT, slowProgram, body(release("next.sig")));
    // Starts the update and ends the process once `reached` holds.
    auto stopWhen = [&](const char* what, const std::function<bool()>& reached) {
        startAnsweringMessageBoxes(IDCANCEL, true);
        bool arrived = false;
        long exitCode = 0;
        std::string log;
        for (int start = 0; start < 2 && !arrived && (start == 0 || exitCode == processStartFailed); ++start) {
            StartedProgram program = startPellido(exe, "-update -silent");
            // A run that failed waits at its log's Ok: it will never get there.
            waitWhileProgressing(program,
                                 [&] { return reached() || controlText(logWindow(program), IDCANCEL) == "Ok"; });
            arrived = reached();
            if (!arrived)
                log = logText(program.id);
            TerminateProcess(program.process, 1);
            exitCode = waitForExit(program, 10000);
        }
        std::vector<std::string> boxes = stopAnsweringMessageBoxes();
        EXPECT_TRUE(arrived) << what << ": never got there; exit code " << exitCode << ", boxes: " << boxes.size()
                             << (boxes.empty() ? "" : ", the first: " + boxes.front()) << "; the log:\n" << log;
    };
    struct Point {
        const char* what;
        std::function<void()> stop;
    } const points[] = {
        // The new file is made once the answer's headers are in; its body
        // takes seconds more.
        {"during the download", [&] { stopWhen("during the download", [&] { return exists(exe + "_tmp"); }); }},
        // Between the copy of the old file and the new file taking its place,
        // too short a moment to catch from outside: the files as left there.
        {"after the old file's copy",
         [&] {
             writeFile(exe + "_old", current);
             writeFile(exe + "_tmp", next);
         }},
        {"once the new program is in place",
         [&] { stopWhen("once the new program is in place", [&] { return readFile(exe) == next; }); }},
    };
    const std::string installMore = zorvatekStartMenu() + "Pellido\\Install more.lnk";
    for (const Point& point : points) {
        writeFile(exe, current);
        DeleteFileA((exe + "_old").c_str());
        DeleteFileA((exe + "_tmp").c_str());
        DeleteFileA(installMore.c_str());
        point.stop();
        const std::string left = readFile(exe);
        EXPECT_TRUE(left == current || left == next) << point.what << ": a whole program under the installed name";

        RunResult after = run("-update -silent");
        EXPECT_EQ(after.exitCode, 0) << point.what;
        EXPECT_TRUE(after.boxes.empty()) << point.what << ": " << after.boxes.front();
        EXPECT_TRUE(readFile(exe) == next) << point.what;
        EXPECT_FALSE(exists(exe + "_tmp")) << point.what;
        if (left == next) {
            // The new program's first run, as after any replacement.
            EXPECT_FALSE(exists(exe + "_old")) << point.what;
            EXPECT_EQ(readShellLink(installMore).target, exe) << point.what;
        } else {
            EXPECT_TRUE(readFile(exe + "_old") == current) << point.what;
        }
    }
}

TEST_F(SelfUpdate, NothingHappensWithoutANewerVersion)
{
    struct Case {
        const char* what;
        WebObject version;
    } cases[] = {
        {"the same version", body(TEST_VERSION_CURRENT)},
        {"the same version with a line end", body(TEST_VERSION_CURRENT "\r\n")},
        {"four numbers, the same version", body(TEST_VERSION_CURRENT ".0")},
        {"a page that is no version", body("<html>Welcome</html>")},
        {"an empty text", body("")},
        {"no version file", body("<html>Not found</html>", 404)},
        {"a version object of 10 MB", body(std::string(10 << 20, '9'))},
    };
    for (const Case& c : cases) {
        serveObject(home(), "Pellido/version", c.version);
        serveObject(home(), "Pellido/Pellido_x64.exe", body(release("next.exe")));
        serveObject(home(), "Pellido/Pellido_x64.exe.sig", body(release("next.sig")));
        RunResult result = run("-update -silent");
        EXPECT_FALSE(result.windowShown) << c.what;
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_TRUE(result.boxes.empty()) << c.what;
        EXPECT_TRUE(readFile(exe) == installed) << c.what;
    }
    EXPECT_EQ(programRequests(), 0);
}

TEST_F(SelfUpdate, RegistrationIsWrittenAtTheEndOfEveryPass)
{
    serveObject(home(), "Pellido/version", body(TEST_VERSION_CURRENT));
    CreateDirectoryA((installDir + "Alpha").c_str(), nullptr);
    writeFile(installDir + "Alpha\\data.bin", std::string(300000, 'a'));  // a tool's files count too
    EXPECT_EQ(run("-update").exitCode, 0);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char today[16];
    snprintf(today, sizeof today, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    struct Value {
        const char* name;
        std::string data;
    } values[] = {
        {"DisplayName", "Pellido"},
        {"DisplayIcon", exe},
        {"Publisher", "Ondravel"},
        {"Comments", "Zorvatek installation/update program"},
        {"DisplayVersion", TEST_VERSION_CURRENT},
        {"URLInfoAbout", std::string("http://") + homeHost + "/Pellido"},
        {"InstallLocation", installDir},
        {"UninstallString", "\"" + exe + "\" -uninstall"},  // quoted: the path holds blanks
        {"QuietUninstallString", "\"" + exe + "\" -uninstall -silent"},
        {"ModifyPath", "\"" + exe + "\""},
        {"HelpLink", std::string("http://") + homeHost + "/Pellido/help.html"},
        {"InstallDate", today},
    };
    for (const Value& v : values)
        EXPECT_EQ(registryValue(uninstallKey, v.name), v.data) << v.name;

    // The log file grows after the registration is written (the run's last
    // lines), so only its size then is counted: between none of it and all.
    unsigned long long bytes = 0, logBytes = 0;
    for (const auto& file : filesBelow(installDir))
        (file.first == "Pellido.log" ? logBytes : bytes) += file.second.size();
    long long estimated = registryNumber(uninstallKey, "EstimatedSize");
    EXPECT_GE(estimated, static_cast<long long>((bytes + 1023) / 1024));
    EXPECT_LE(estimated, static_cast<long long>((bytes + logBytes + 1023) / 1024));
    EXPECT_GT(logBytes, 0u);
    EXPECT_GE(bytes, 300000u);
    EXPECT_EQ(registryNumber(uninstallKey, "NoRepair"), 1);

    // A later pass keeps the day of the installation.
    writeRegistryText(uninstallKey, "InstallDate", "20240131");
    EXPECT_EQ(run("-update").exitCode, 0);
    EXPECT_EQ(registryValue(uninstallKey, "InstallDate"), "20240131");
}

TEST_F(SelfUpdate, CancelStopsTheToolBeingDownloadedAndSkipsTheSelfUpdate)
{
    Tool slow;
    slow.name = "India";
    const std::string program = sampleBytes(40000, 7, 0);
    slow.files = {ZipEntry("tool.exe", program)};
    Tool next;
    next.name = "Juliet";
    next.files = toolFiles("Juliet", "2");
    writeCatalogue({slow, next}, "");
    markInstalled("India", "old");
    markInstalled("Juliet", "old");
    WebObject served;
    served.body = buildZip(slow.files);
    served.lastModified = slow.stamp;
    served.pieceSize = 2000;
    served.pieceDelayMs = 100;  // about two seconds
    serveObject(site(), slow.source(), served);
    serveTool(next);
    offer(TEST_VERSION_NEXT, body(release("next.exe")), body(release("next.sig")));

    RunResult result = run("-update", [](StartedProgram&, HWND log) {
        if (controlText(log, 1000).find("India                : Updating") == std::string::npos)
            return false;
        pressButton(log, IDCANCEL);
        return true;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.log.empty()) << "the window went at once, and the run ends without waiting";
    EXPECT_TRUE(result.boxes.empty());
    EXPECT_EQ(pellidoSetting("installed__India"), "old") << "the download stopped; the tool is as it was";
    EXPECT_FALSE(exists(toolDir("India") + "tool.exe"));
    EXPECT_FALSE(exists(installDir + "temp.zip"));
    EXPECT_TRUE(requestsFor(next.source()).empty()) << "the walk stops before the next tool";
    EXPECT_EQ(pellidoSetting("installed__Juliet"), "old");
    for (const WebRequest& request : webServerRequests(home()))
        EXPECT_EQ(request.path, "/Pellido/Pellido.txt") << "no self-update, only the catalogue's check";
    EXPECT_EQ(registryValue(uninstallKey, "DisplayName"), "Pellido") << "the registration is written";
}
