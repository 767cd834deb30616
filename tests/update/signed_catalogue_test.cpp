// The catalogue as its publisher signed it, end to end: every run asks the home
// server whether it changed and takes only a whole, signed, not older one; and
// an archive whose catalogue entry promises a checksum is taken only when it
// has it, which also spares the request for a tool that is current.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "program/identity.h"
#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "update_scenario.h"

namespace {

// Runs the updater with -update against test web servers and judges it by what it leaves behind:
// exit code, message boxes, log, installed files, stored settings and the requests the servers
// saw. A home server on updaterHost hands out the catalogue and its signature, while the server
// behind site() hands out tool archives. The first fixture alias covers which catalogue replaces
// the installed one and when it takes effect; the second covers which archive may replace a tool.
// Served objects, settings and files have to be in place before run is called.
const char installedStamp[] = "Mon, 05 Oct 2026 10:00:00 GMT";
const char newerStamp[] = "Tue, 15 Dec 2026 09:30:00 GMT";

}  // namespace

using CatalogueRefresh = UpdateScenario;

TEST_F(CatalogueRefresh, TakesOnlyAWholeSignedCatalogueThatIsNotOlder)
{
    const std::string installed = "serial=2\nautoupdate=n\nname=Alpha\nsource=tools/alpha.zip\ndestination=Alpha\n";
    const std::string newer = "serial=3\nautoupdate=n\nname=Bravo\nsource=tools/bravo.zip\ndestination=Bravo\n";
    const std::string older = "serial=1\nautoupdate=n\nname=Old\nsource=tools/old.zip\ndestination=Old\n";
    const std::string noSerial = "autoupdate=n\nname=Bravo\nsource=tools/bravo.zip\ndestination=Bravo\n";
    const std::string portal = "<html><body><form>Room number=<input name=room></form></body></html>\n";
    // The publisher's own tool lets a line of no key or a line longer than
    // any through: the catalogue is still the publisher's, read without them.
    const std::string badLine = "Bravo's manual: see the web site";
    const std::string longLine = "tip=" + std::string(600, 'x');
    const std::string badLines = "serial=3\nautoupdate=n\nname=Bravo\n" + badLine + "\nsource=tools/bravo.zip\n" +
                                 longLine + "\ndestination=Bravo\n";
    const std::string syntax = "Pellido Error|Configuration file syntax error: ";
    // The text after the bar is expected to stop at 511 characters. The fixed part, "Configuration
    // file syntax error: ", takes 33 of them, which leaves 478 of the 604 in longLine: tip= and
    // 474 of the x's.
    const std::vector<std::string> badLineBoxes = {
        syntax + badLine, syntax + longLine.substr(0, 511 - (syntax.size() - strlen("Pellido Error|")))};
    struct Case {
        const char* label;
        std::string body;
        const char* stamp;
        enum { good, otherKey, none } signature;
        // With -1 the whole body is served; the one case with 20 stops inside it, and the run then
        // logs a failed fetch and asks for no signature.
        long long breakAfter;
        bool taken;
        const char* logged;  // what the log says about it; null: nothing
        std::vector<std::string> boxes;  // shown by the run that reads it
    } cases[] = {
        {"not modified", installed, installedStamp, Case::good, -1, false, nullptr, {}},
        {"changed", newer, newerStamp, Case::good, -1, true, nullptr, {}},
        {"a lower serial", older, newerStamp, Case::good, -1, false, "it is older than the installed one.", {}},
        {"signed by another key", newer, newerStamp, Case::otherKey, -1, false, "it is not signed by the publisher.",
         {}},
        {"no serial", noSerial, newerStamp, Case::good, -1, false, "it carries no serial.", {}},
        {"cut short", newer, newerStamp, Case::good, 20, false, "The catalogue could not be fetched from ", {}},
        {"a portal's page", portal, newerStamp, Case::none, -1, false, "it is not signed.", {}},
        {"a portal's page signed as served", portal, newerStamp, Case::good, -1, false, "it is no catalogue.", {}},
        {"a bad line and an over-long line", badLines, newerStamp, Case::good, -1, true, nullptr, badLineBoxes},
    };
    for (const Case& c : cases) {
        // Each case starts again from serial 2 and its stamp, because a case that is taken leaves
        // serial 3 and another catalogue behind for the next one.
        writeFile(installDir + "Pellido.txt", installed);
        setPellidoSetting("CatalogueSerial", "2");
        setPellidoSetting("CatalogueModified", installedStamp);
        WebServerPtr home = startWebServer(updaterHost);
        ASSERT_TRUE(home) << c.label;
        WebObject catalogue;
        catalogue.body = c.body;
        catalogue.lastModified = c.stamp;
        catalogue.breakAfter = c.breakAfter;
        serveObject(home.get(), "Pellido/Pellido.txt", catalogue);
        // With none, nothing is served at the signature's path, and the run is still expected to
        // ask for it once before it calls the catalogue unsigned.
        if (c.signature != Case::none) {
            WebObject signature;
            signature.body = testSignature(c.body, c.signature == Case::otherKey);
            serveObject(home.get(), "Pellido/Pellido.txt.sig", signature);
        }

        RunResult result = run("-update");
        // A catalogue that is refused or cannot be fetched is no failure of the run: the exit code
        // stays 0 and the installed catalogue remains.
        EXPECT_EQ(result.exitCode, 0) << c.label;
        EXPECT_EQ(result.boxes, c.boxes) << c.label;
        EXPECT_EQ(readFile(installDir + "Pellido.txt"), c.taken ? c.body : installed) << c.label;
        // Both bodies that are taken carry serial=3. File, serial and stamp must move together: if
        // a refused catalogue's stamp were stored, the next conditional request would be told that
        // nothing had changed since.
        EXPECT_EQ(pellidoSetting("CatalogueSerial"), c.taken ? "3" : "2") << c.label;
        EXPECT_EQ(pellidoSetting("CatalogueModified"), c.taken ? newerStamp : installedStamp) << c.label;
        EXPECT_FALSE(exists(installDir + "Pellido.txt.new")) << c.label;
        if (c.logged) {
            EXPECT_NE(result.log.find(c.logged), std::string::npos) << c.label << "\n" << result.log;
        } else {
            // Leaving out the first letter lets one search catch both "Catalogue" and "catalogue".
            EXPECT_EQ(result.log.find("atalogue"), std::string::npos) << c.label << "\n" << result.log;
        }

        // One conditional request; the signature only for a changed catalogue.
        std::vector<WebRequest> requests = webServerRequests(home.get());
        ASSERT_FALSE(requests.empty()) << c.label;
        EXPECT_EQ(requests[0].method + " " + requests[0].path, "GET /Pellido/Pellido.txt") << c.label;
        EXPECT_EQ(requests[0].ifModifiedSince, installedStamp) << c.label;
        size_t signatureRequests = 0;
        for (const WebRequest& request : requests)
            signatureRequests += request.path == "/Pellido/Pellido.txt.sig";
        // The comparisons bind before ||, and || before ?:, so no request is expected for the
        // unchanged and the cut catalogue and one for the rest, refused ones included. The label
        // becomes a std::string because == on two char pointers would compare addresses.
        EXPECT_EQ(signatureRequests, std::string(c.label) == "not modified" || c.breakAfter >= 0 ? 0u : 1u)
            << c.label;
    }
}

TEST_F(CatalogueRefresh, ANewerCatalogueIsReadInTheSameRun)
{
    // The publisher moved the download host: the run that fetched the news
    // already downloads from the new one.
    Tool alpha;
    alpha.name = "Alpha";
    alpha.files = toolFiles("Alpha", "2");
    serveTool(alpha);
    // This entry names another host and has no checksum, so an update served by site() shows that
    // the catalogue fetched in this run was the one read.
    writeFile(installDir + "Pellido.txt", "serial=1\nautoupdate=n\nsite=127.0.0.1\nname=Alpha\n"
                                          "source=tools/Alpha.zip\ndestination=Alpha\nmenu=tool.exe\n");
    markInstalled("Alpha", installedStamp);
    WebServerPtr home = startWebServer(updaterHost);
    ASSERT_TRUE(home);
    std::string moved = "serial=2\nautoupdate=n\nsite=" + std::string(webServerHost(site())) +
                        "\nname=Alpha\nsource=tools/Alpha.zip\ndestination=Alpha\nmenu=tool.exe\nsha256=" +
                        archiveSha256(alpha) + "\n";
    WebObject catalogue;
    catalogue.body = moved;
    catalogue.lastModified = newerStamp;
    serveObject(home.get(), "Pellido/Pellido.txt", catalogue);
    WebObject signature;
    signature.body = testSignature(moved);
    serveObject(home.get(), "Pellido/Pellido.txt.sig", signature);

    RunResult result = run("-update");
    EXPECT_EQ(result.exitCode, 0);
    // What is streamed after a passing EXPECT_TRUE is not evaluated, so front() is reached only
    // when there is a box to show.
    EXPECT_TRUE(result.boxes.empty()) << result.boxes.front();
    // The date is the archive's own, from 2015, although the record made above says 2026: a stamp
    // earlier than the recorded one does not hold the update back.
    EXPECT_EQ(lineOf(result.log, "Alpha"), "Updating (21 Oct 2015 07:28)\r\n");
    EXPECT_EQ(readFile(toolDir("Alpha") + "tool.exe"), "Alpha program 2");
}

using ArchiveChecksum = UpdateScenario;

TEST_F(ArchiveChecksum, AnArchiveIsTakenOnlyAsPromisedAndACurrentOneCostsNoRequest)
{
    Tool alpha;
    alpha.name = "Alpha";
    alpha.files = toolFiles("Alpha", "2");
    alpha.autostart = true;
    const std::string archive = buildZip(alpha.files);
    const std::string promised = sha256Of(archive);
    ASSERT_EQ(promised.size(), 64u);
    // The size counts on its own: the second case has the right checksum and is still refused,
    // because the archive is one byte longer than its entry says.
    struct Case {
        const char* label;
        std::string sha256;
        long long size;
        bool taken;
    } cases[] = {
        {"another archive's checksum", sha256Of(archive + "x"), -1, false},
        {"longer than its size", promised, static_cast<long long>(archive.size()) - 1, false},
        {"as promised, in capitals", [&] {
             std::string upper = promised;
             for (char& c : upper)
                 c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
             return upper;
         }(), static_cast<long long>(archive.size()), true},
    };
    // Installed in an earlier version, with its Startup shortcut.
    serveTool(alpha);
    CreateDirectoryA(toolDir("Alpha").c_str(), nullptr);
    writeFile(toolDir("Alpha") + "tool.exe", "Alpha program 1");
    writeFile(startupLink("Alpha"), "the tool's Startup shortcut");
    markInstalled("Alpha", installedStamp);
    // The two refusals come first and the accepted case last: version 1 has to survive both, and
    // the accepted one leaves the tool current for the login run at the end.
    for (const Case& c : cases) {
        alpha.sha256 = c.sha256;
        alpha.size = c.size;
        writeCatalogue({alpha});
        RunResult result = run("-update");
        // Unlike a refused catalogue, a refused archive shows in the exit code, as 2.
        EXPECT_EQ(result.exitCode, c.taken ? 0 : 2) << c.label;
        if (c.taken) {
            EXPECT_TRUE(result.boxes.empty()) << c.label << ": " << result.boxes.front();
            EXPECT_EQ(lineOf(result.log, "Alpha"), "Updating (21 Oct 2015 07:28)\r\n") << c.label;
            EXPECT_EQ(readFile(toolDir("Alpha") + "tool.exe"), "Alpha program 2") << c.label;
            EXPECT_EQ(pellidoSetting("installed__Alpha"), alpha.stamp) << c.label;
            // The checksum is recorded as the catalogue spells it, here in capitals.
            EXPECT_EQ(pellidoSetting("sha256__Alpha"), c.sha256) << c.label;
        } else {
            EXPECT_EQ(result.boxes, std::vector<std::string>{"Pellido Error|Failed to verify: tools/Alpha.zip"})
                << c.label;
            EXPECT_EQ(lineOf(result.log, "Alpha"), "Updating * Failed!\r\n") << c.label;
            // The tool as it was: its files, its record, its shortcut.
            EXPECT_EQ(readFile(toolDir("Alpha") + "tool.exe"), "Alpha program 1") << c.label;
            EXPECT_EQ(pellidoSetting("installed__Alpha"), installedStamp) << c.label;
            EXPECT_EQ(pellidoSetting("sha256__Alpha"), "<missing>") << c.label;
            EXPECT_EQ(readFile(startupLink("Alpha")), "the tool's Startup shortcut") << c.label;
        }
        EXPECT_FALSE(exists(installDir + "temp.zip")) << c.label;
    }

    // The login run over a tool whose archive is the promised one asks the
    // download host nothing, and shows nothing.
    size_t before = webServerRequests(site()).size();
    RunResult login = run("-update -silent");
    EXPECT_EQ(login.exitCode, 0);
    EXPECT_FALSE(login.windowShown);
    EXPECT_TRUE(login.boxes.empty()) << login.boxes.front();
    EXPECT_EQ(webServerRequests(site()).size(), before);
    EXPECT_EQ(readFile(toolDir("Alpha") + "tool.exe"), "Alpha program 2");
    EXPECT_TRUE(exists(startupLink("Alpha")));
}
