// A build whose home server is "https://<address>": the first start's
// catalogue, the tools on the default site, the version check and every
// address the program writes go over TLS, and a home server the system
// refuses is named in the log. The self-update is a table of both schemes,
// so over TLS it runs every check of the plain one.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "program/identity.h"
#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "support/tls_front.h"
#include "support/ui_driver.h"
#include "support/web_server.h"
#include "support/zip_kit.h"

namespace {

const char secureHost[] = PELLIDO_SECURE_HOST;
const char releaseHost[] = PELLIDO_RELEASE_HOST;
const std::string home = std::string("https://") + secureHost;
const char stamp[] = "Wed, 21 Oct 2015 07:28:00 GMT";
// No site line: the tools come from the build's default site, its home server.
const char catalogue[] = "autoupdate=y\nname=Alpha\nsource=tools/alpha.zip\ndestination=Alpha\nmenu=tool.exe\n";

std::string uninstallValue(const char* name)
{
    char value[512] = "";
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellido", name,
                     RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return "<missing>";
    return value;
}

WebObject body(const std::string& text)
{
    WebObject object;
    object.body = text;
    return object;
}

// Waits while the program makes progress until its log window offers Ok, and
// returns the log's text then; empty when it never got there.
std::string logAtOk(StartedProgram& program)
{
    HWND log = nullptr;
    bool atOk = waitWhileProgressing(program, [&] {
        if (!log)
            log = waitForWindow("Pellido", program.id, 0);
        return log && IsWindowVisible(log) && controlText(log, IDCANCEL) == "Ok";
    });
    return atOk ? logText(program.id) : std::string();
}

// The window titled `title` of the program once it shows, null when the
// program ended or stopped making progress first.
HWND windowOf(StartedProgram& program, const char* title)
{
    HWND window = nullptr;
    waitWhileProgressing(program, [&] { return (window = waitForWindow(title, program.id, 0)) != nullptr; });
    return window;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

class HttpsHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = startWebServer(secureHost);
        ASSERT_TRUE(server);
        ASSERT_TRUE(makeTlsCertificates(secureHost));
        ASSERT_TRUE(trustTestAuthority());
        setPellidoSetting("InstallDir", installDir);
        downloads = makeScratchDir("download");
    }

    void TearDown() override
    {
        front.reset();
        server.reset();
    }

    WebServerPtr server{nullptr, &stopWebServer};
    TlsFrontPtr front{nullptr, &stopTlsFront};
    std::string installDir = "C:\\Zorvatek\\";
    std::string downloads;
};

TEST_F(HttpsHome, FirstStartInstallsOverTlsAndWritesHttpsAddresses)
{
    WebObject served;
    served.body = withSerial(catalogue);
    serveObject(server.get(), "Pellido/Pellido.txt", served);
    WebObject signature;
    signature.body = testSignature(served.body);
    serveObject(server.get(), "Pellido/Pellido.txt.sig", signature);
    WebObject version;
    version.body = programVersion;  // nothing newer on offer
    serveObject(server.get(), "Pellido/version", version);
    WebObject archive;
    archive.body = buildZip({ZipEntry("tool.exe", "Alpha program"), ZipEntry("readme.txt", "Alpha")});
    archive.lastModified = stamp;
    serveObject(server.get(), "tools/alpha.zip", archive);
    front = startTlsFront(secureHost, "good");
    ASSERT_TRUE(front);

    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram program = startPellido(placeProgram(downloads, nullptr, "Pellido_x64.exe", e2eHttpsProgram()));
    HWND selection = windowOf(program, "Pellido Program Selection");
    ASSERT_NE(selection, nullptr);
    setChecked(selection, 1001, true);
    pressButton(selection, IDOK);
    std::string text = logAtOk(program);
    EXPECT_EQ(finishAtLogOk(program), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    EXPECT_NE(text.find("Retrieving default configuration file from: " + home + " ..."), std::string::npos) << text;
    EXPECT_EQ(readFile(installDir + "Pellido.txt"), withSerial(catalogue));
    EXPECT_EQ(readFile(installDir + "Alpha\\tool.exe"), "Alpha program");
    EXPECT_EQ(pellidoSetting("installed__Alpha"), stamp);

    std::vector<std::string> expected = {"GET /Pellido/Pellido.txt", "GET /Pellido/Pellido.txt.sig", "HEAD /tools/alpha.zip",
                                         "GET /tools/alpha.zip", "GET /Pellido/version"};
    std::vector<std::string> seen;
    for (const WebRequest& request : webServerRequests(server.get())) {
        seen.push_back(request.method + " " + request.path);
        EXPECT_EQ(request.front.rfind("tls ", 0), 0u) << request.path << " came in plain HTTP";
    }
    EXPECT_EQ(seen, expected);

    // Every address written from the home server keeps its scheme.
    std::string menu = zorvatekStartMenu();
    EXPECT_EQ(readFile(menu + "Zorvatek Home.url"), "[InternetShortcut]\r\nURL=" + home);
    EXPECT_EQ(readFile(menu + "Pellido\\Help.url"), "[InternetShortcut]\r\nURL=" + home + "/Pellido/help.html");
    EXPECT_EQ(uninstallValue("URLInfoAbout"), home + "/Pellido");
}

// A certificate the system refuses keeps the home server out: at the first
// start nothing is installed and the log says why before the fatal error; at
// a later run the version check is skipped with the reason in the log.
TEST_F(HttpsHome, ARefusedHomeServerIsNamedInTheLog)
{
    WebObject served;
    served.body = catalogue;
    serveObject(server.get(), "Pellido/Pellido.txt", served);
    WebObject version;
    version.body = "9.9.9";
    serveObject(server.get(), "Pellido/version", version);
    front = startTlsFront(secureHost, "expired");
    ASSERT_TRUE(front);

    StartedProgram first = startPellido(placeProgram(downloads, nullptr, "Pellido_x64.exe", e2eHttpsProgram()));
    HWND fatal = windowOf(first, "Pellido Fatal Error");
    ASSERT_NE(fatal, nullptr);
    EXPECT_EQ(messageBoxText(fatal), "Failed to get default configuration file");
    std::string text = logText(first.id);
    EXPECT_NE(text.find("The catalogue could not be fetched from " + home +
                        ": the server's certificate has expired or is not yet valid"),
              std::string::npos)
        << text;
    pressButton(fatal, IDOK);
    EXPECT_EQ(waitForExit(first), 1);
    EXPECT_FALSE(exists(installDir + "Pellido.txt"));

    // With a catalogue of its own the program runs, and says why it did not
    // ask for a newer version.
    front.reset();
    front = startTlsFront(secureHost, "wrongname");
    ASSERT_TRUE(front);
    std::string installed = placeProgram(installDir, "autoupdate=y\n", "Pellido_x64.exe", e2eHttpsProgram());
    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram later = startPellido(installed, "-update");
    text = logAtOk(later);
    EXPECT_EQ(finishAtLogOk(later), 0);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_NE(text.find("Pellido's home server " + home +
                        " was refused: the server's certificate is for another name\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(webServerRequests(server.get()).empty()) << "nothing passed a refused certificate";
}

// The home server's scheme for the self-update: plain HTTP at the releases'
// home server, whose build is releases/current.exe, or HTTPS at the secure
// host through the case's TLS front, whose build is the HTTPS copy.
struct HomeScheme {
    const char* label;
    bool secure;
};

void PrintTo(const HomeScheme& scheme, std::ostream* out) { *out << scheme.label; }

class SelfUpdateOverEitherScheme : public ::testing::TestWithParam<HomeScheme> {
protected:
    void SetUp() override
    {
        bool secure = GetParam().secure;
        server = startWebServer(secure ? secureHost : releaseHost);
        ASSERT_TRUE(server);
        if (secure) {
            ASSERT_TRUE(makeTlsCertificates(secureHost));
            ASSERT_TRUE(trustTestAuthority());
            front = startTlsFront(secureHost, "good");
            ASSERT_TRUE(front);
        }
        setPellidoSetting("InstallDir", installDir);
    }

    void TearDown() override
    {
        front.reset();
        server.reset();
    }

    // The build installed at the start, and the release offered to it.
    std::string installedBuild() { return GetParam().secure ? e2eHttpsProgram() : buildPath("releases/current.exe"); }
    std::string release(const char* type)
    {
        return buildPath(std::string(GetParam().secure ? "releases/next_https" : "releases/next") + type);
    }

    // The connection that carried all of `requests` (over HTTPS its TLS
    // connection); empty when they took more than one, or when one came in
    // plain text over HTTPS.
    std::string oneConnection(const std::vector<WebRequest>& requests)
    {
        std::string seen;
        for (const WebRequest& request : requests) {
            std::string connection = GetParam().secure ? request.front : std::to_string(request.connection);
            if (GetParam().secure && connection.rfind("tls ", 0) != 0)
                return "";
            if (!seen.empty() && connection != seen)
                return "";
            seen = connection;
        }
        return seen;
    }

    struct Run {
        long exitCode;
        std::string log;
        std::vector<std::string> boxes;
    };

    // Runs `exe` with "-update" to its log's Ok.
    Run runUpdate(const std::string& exe)
    {
        startAnsweringMessageBoxes(IDCANCEL, true);
        StartedProgram program = startPellido(exe, "-update");
        Run run;
        run.log = logAtOk(program);
        run.exitCode = finishAtLogOk(program);
        run.boxes = stopAnsweringMessageBoxes();
        return run;
    }

    WebServerPtr server{nullptr, &stopWebServer};
    TlsFrontPtr front{nullptr, &stopTlsFront};
    std::string installDir = "C:\\Zorvatek\\";
};

// The program replaces itself by a newer signed release, the version, the
// executable and its signature on one connection (over TLS with an https home
// server; the catalogue's check, earlier in the run, has one of its own), and
// keeps the old file until the new program's first run, which deletes it and
// remakes the Start menu entries; the run after that leaves them alone.
TEST_P(SelfUpdateOverEitherScheme, InstallsANewerSignedReleaseAndKeepsTheOldFileUntilTheNextRun)
{
    const std::string next = readFile(release(".exe"));
    ASSERT_FALSE(next.empty());
    serveObject(server.get(), "Pellido/version", body(TEST_VERSION_NEXT "\r\n"));
    serveObject(server.get(), "Pellido/Pellido_x64.exe", body(next));
    serveObject(server.get(), "Pellido/Pellido_x64.exe.sig", body(readFile(release(".sig"))));
    const std::string exe = placeProgram(installDir, "", "Pellido_x64.exe", installedBuild());
    const std::string installed = readFile(exe);
    ASSERT_FALSE(installed.empty());

    Run updated = runUpdate(exe);
    EXPECT_EQ(updated.exitCode, 0);
    EXPECT_TRUE(updated.boxes.empty()) << updated.boxes.front();
    EXPECT_NE(updated.log.find("\r\nUpdating Pellido to version: " TEST_VERSION_NEXT "\r\n"), std::string::npos)
        << updated.log;
    EXPECT_TRUE(readFile(exe) == next) << "the installed file is the release, byte for byte";
    EXPECT_TRUE(readFile(exe + "_old") == installed);
    EXPECT_FALSE(exists(exe + "_tmp"));
    std::vector<WebRequest> requests;
    for (const WebRequest& request : webServerRequests(server.get()))
        if (request.path.rfind("/Pellido/Pellido.txt", 0) != 0)
            requests.push_back(request);
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(oneConnection(requests), "") << "the version, the program and its signature on one connection"
                                           << (GetParam().secure ? ", all over TLS" : "");

    const std::string installMore = zorvatekStartMenu() + "Pellido\\Install more.lnk";
    EXPECT_FALSE(exists(installMore));
    Run first = runUpdate(exe);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.boxes.empty()) << first.boxes.front();
    EXPECT_EQ(first.log.find("Updating Pellido"), std::string::npos) << TEST_VERSION_NEXT " is current now";
    EXPECT_FALSE(exists(exe + "_old"));
    EXPECT_EQ(readShellLink(installMore).target, exe);
    DeleteFileA(installMore.c_str());
    EXPECT_EQ(runUpdate(exe).exitCode, 0);
    EXPECT_FALSE(exists(installMore));
    EXPECT_EQ(pellidoSetting("Version"), TEST_VERSION_NEXT);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SelfUpdateOverEitherScheme,
                         ::testing::Values(HomeScheme{"Http", false}, HomeScheme{"Https", true}),
                         [](const ::testing::TestParamInfo<HomeScheme>& row) { return std::string(row.param.label); });
