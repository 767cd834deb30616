// Where a start finds the catalogue when the installation directory has none
// of its own: beside the started program first, else on the home server, else
// nowhere. Only a whole catalogue signed with the release key is ever kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "program/identity.h"
#include "resource.h"
#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "support/web_server.h"

namespace {

const std::string beside = "serial=1\nname=Beside\nsource=tools/beside.zip\ndestination=Beside\n";
const std::string served = "serial=2\nname=Served\nsource=tools/served.zip\ndestination=Served\n";
// A tool started at every login, as a file a download left would name it.
const std::string intruder = "name=Intruder\nsource=tools/intruder.zip\ndestination=Intruder\nautostart=1\n";
// The publisher's catalogue with a line of no key and a line longer than any:
// each is reported and skipped, the rest is the catalogue.
const std::string badLine = "Served manual: see the web site";
const std::string longLine = "tip=" + std::string(600, 'x');
const std::string servedWithBadLines = "serial=2\nname=Served\n" + badLine + "\nsource=tools/served.zip\n" + longLine +
                                       "\ndestination=Served\n";
const std::string portalPage = "<html>\n<head><title>Welcome</title></head>\n"
                               "<body><form action=\"login\">Room number=<input name=room></form></body>\n</html>\n";

// What lies beside the started program.
enum Beside { nothing, signedCopy, unsignedCopy, otherKeyCopy, longSignatureCopy, directory };
// What the home server answers for the catalogue.
enum Answer { catalogue, unsignedCatalogue, otherKey, errorPage, htmlPage, signedHtmlPage, badLines, cutHeaders, notFound };
// A first start (no "InstallDir" yet, the directory typed into the dialog),
// and what the chosen directory already holds.
enum Chosen { noFirstStart, emptyDir, unsignedInDir, unpackedBundle /* the program started from there too */ };
struct Case {
    const char* label;
    Beside besideProgram;
    bool server;  // the home server runs
    Answer answer;
    std::string expected;  // the installed catalogue; empty: the fatal error
    const char* logged;    // a reason the log gives, or null
    Chosen chosen = noFirstStart;
};

// Runs a first start for each case: what it installs as the catalogue, what
// it says, and that it asks the home server for the catalogue once.
void checkFirstStarts(const std::vector<Case>& cases)
{
    const std::string retrieving =
        std::string("Retrieving default configuration file from: ") + updaterHost + " ...\r\n\r\n";
    const std::string goodSignature = testSignature(served);
    const std::string otherSignature = testSignature(served, true);
    ASSERT_EQ(goodSignature.size(), 64u);
    for (const Case& c : cases) {
        WebServerPtr home(nullptr, &stopWebServer);
        if (c.server) {
            home = startWebServer(updaterHost);
            ASSERT_TRUE(home) << c.label;
            WebObject object;
            object.body = served;
            WebObject signature;
            signature.body = c.answer == otherKey ? otherSignature : goodSignature;
            if (c.answer == errorPage)
                object.status = 404;
            if (c.answer == htmlPage || c.answer == signedHtmlPage)
                object.body = portalPage;
            if (c.answer == badLines)
                object.body = servedWithBadLines;
            // Signed by the publisher as it is served.
            if (c.answer == signedHtmlPage || c.answer == badLines)
                signature.body = testSignature(object.body);
            if (c.answer == cutHeaders)
                object.headersCutAfter = 40;
            if (c.answer != notFound)
                serveObject(home.get(), "Pellido/Pellido.txt", object);
            if (c.answer != notFound && c.answer != unsignedCatalogue)
                serveObject(home.get(), "Pellido/Pellido.txt.sig", signature);
        }
        std::string dir = makeScratchDir("installed");
        if (c.chosen == noFirstStart)
            setPellidoSetting("InstallDir", dir);
        else
            RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Ondravel\\Pellido");
        if (c.chosen == unsignedInDir || c.chosen == unpackedBundle)
            writeFile(dir + "Pellido.txt", intruder);
        std::string downloads = c.chosen == unpackedBundle ? dir : makeScratchDir("download");
        std::string exe = placeProgram(downloads, c.besideProgram == signedCopy ? beside.c_str() : nullptr);
        if (c.besideProgram == unsignedCopy)
            writeFile(downloads + "Pellido.txt", beside);
        if (c.besideProgram == otherKeyCopy) {
            writeFile(downloads + "Pellido.txt", beside);
            writeFile(downloads + "Pellido.txt.sig", testSignature(beside, true));
        }
        if (c.besideProgram == longSignatureCopy) {
            // The right signature with more behind it is no signature of the publisher's.
            writeFile(downloads + "Pellido.txt", beside);
            writeFile(downloads + "Pellido.txt.sig", testSignature(beside) + std::string(100, 'x'));
        }
        if (c.besideProgram == directory)
            CreateDirectoryA((downloads + "Pellido.txt").c_str(), nullptr);

        startAnsweringMessageBoxes(IDCANCEL, true);
        StartedProgram program = startPellido(exe);
        if (c.chosen != noFirstStart) {
            HWND dialog = waitForWindow("Install Pellido", program.id, 20000);
            ASSERT_NE(dialog, nullptr) << c.label;
            SendMessageA(GetDlgItem(dialog, IDC_INSTALL_DIR), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dir.c_str()));
            pressButton(dialog, IDOK);
        }
        std::string log;
        long exitCode;
        if (c.expected.empty()) {
            exitCode = waitForExit(program);
        } else {
            HWND window = waitForWindow("Pellido", program.id, 20000);
            waitUntil([&] { return window && controlText(window, IDCANCEL) == "Ok"; }, 20000);
            log = logText(program.id);
            exitCode = finishAtLogOk(program);
        }
        std::vector<std::string> boxes = stopAnsweringMessageBoxes();

        if (c.expected.empty()) {
            EXPECT_EQ(exitCode, 1) << c.label;
            EXPECT_EQ(boxes, std::vector<std::string>{"Pellido Fatal Error|Failed to get default configuration file"})
                << c.label;
            // What the directory held stays as it was, and is not obeyed: the
            // run ended before the catalogue was read or anything recorded.
            if (c.chosen == unsignedInDir || c.chosen == unpackedBundle)
                EXPECT_EQ(readFile(dir + "Pellido.txt"), intruder) << c.label;
            else
                EXPECT_EQ(GetFileAttributesA((dir + "Pellido.txt").c_str()), INVALID_FILE_ATTRIBUTES) << c.label;
            EXPECT_EQ(pellidoSetting("InstallDir"), c.chosen == noFirstStart ? dir : "<missing>") << c.label;
            EXPECT_EQ(GetFileAttributesA((dir + "Intruder").c_str()), INVALID_FILE_ATTRIBUTES) << c.label;
        } else {
            EXPECT_EQ(exitCode, 0) << c.label;
            std::vector<std::string> expectedBoxes;
            if (c.besideProgram == directory)
                expectedBoxes.push_back("Pellido Error|Failed to copy configuration file: " + downloads + "Pellido.txt");
            if (c.answer == badLines) {
                const std::string syntax = "Pellido Error|Configuration file syntax error: ";
                expectedBoxes.push_back(syntax + badLine);
                // As much of the long line as a message holds.
                expectedBoxes.push_back(syntax + longLine.substr(0, 511 - (syntax.size() - strlen("Pellido Error|"))));
            }
            EXPECT_EQ(boxes, expectedBoxes) << c.label;
            EXPECT_EQ(readFile(dir + "Pellido.txt"), c.expected) << c.label;
            EXPECT_EQ(log.find(retrieving) != std::string::npos, c.besideProgram != signedCopy) << c.label;
            EXPECT_EQ(pellidoSetting("CatalogueSerial"), c.expected.rfind("serial=2\n", 0) == 0 ? "2" : "1") << c.label;
            if (c.logged) {
                EXPECT_NE(log.find("The catalogue from " + downloads + "Pellido.txt " + c.logged), std::string::npos)
                    << c.label << "\n" << log;
            }
        }
        // Nothing on its way in stays behind.
        EXPECT_EQ(GetFileAttributesA((dir + "Pellido.txt.new").c_str()), INVALID_FILE_ATTRIBUTES) << c.label;
        if (home) {
            // The catalogue's requests: one, whether for the first start or
            // for the refresh after a signed copy was taken.
            std::vector<WebRequest> requests;
            for (const WebRequest& request : webServerRequests(home.get()))
                if (request.path == "/Pellido/Pellido.txt")
                    requests.push_back(request);
            ASSERT_EQ(requests.size(), 1u) << c.label;
            EXPECT_EQ(requests[0].method, "GET") << c.label;
        }
    }
}

}  // namespace

// Each first start costs a scenario's few program runs, so the cases beside
// the program come in two tables that each end well within a case's time on a
// loaded machine: the publisher's catalogue beside it, then anything else.
TEST(CatalogueSource, BesideTheProgramASignedCatalogueIsTaken)
{
    checkFirstStarts({
        {"beside signed, not served", signedCopy, true, notFound, beside, nullptr},
        // The run's refresh brings the publisher's newer one at once.
        {"beside signed, a newer one served", signedCopy, true, catalogue, served, nullptr},
        {"beside unreadable, served", directory, true, catalogue, served, nullptr},
    });
}

TEST(CatalogueSource, BesideTheProgramAnUnsignedCatalogueIsNotTaken)
{
    checkFirstStarts({
        {"beside unsigned, served", unsignedCopy, true, catalogue, served, "was not taken: it is not signed."},
        {"beside signed by another key, served", otherKeyCopy, true, catalogue, served,
         "was not taken: it is not signed by the publisher."},
        {"beside unsigned, not served", unsignedCopy, true, notFound, "", nullptr},
    });
}

// The right signature with more bytes behind it is read (bounded) and refused
// by its length, so the log names the reason the user can act on. A case of
// its own: the table above already fills a scenario's time on a loaded machine.
TEST(CatalogueSource, ASignatureFileLongerThanASignatureIsNotThePublishers)
{
    checkFirstStarts({
        {"beside with a signature file longer than a signature, served", longSignatureCopy, true, catalogue, served,
         "was not taken: it is not signed by the publisher."},
    });
}

TEST(CatalogueSource, FromTheHomeServerOnlyAWholeSignedCatalogueIsTaken)
{
    checkFirstStarts({
        {"served only", nothing, true, catalogue, served, nullptr},
        {"served without signature", nothing, true, unsignedCatalogue, "", nullptr},
        {"served signed by another key", nothing, true, otherKey, "", nullptr},
        {"not served", nothing, true, notFound, "", nullptr},
        {"a 404 page with a catalogue's text", nothing, true, errorPage, "", nullptr},
        {"a portal's page with a 200", nothing, true, htmlPage, "", nullptr},
        {"a portal's page signed as served", nothing, true, signedHtmlPage, "", nullptr},
        {"a signed catalogue with a bad line and an over-long line", nothing, true, badLines, servedWithBadLines,
         nullptr},
        {"a response cut inside its headers", nothing, true, cutHeaders, "", nullptr},
        {"no home server", nothing, false, notFound, "", nullptr},
    });
}

// A first start into a directory that already holds a catalogue without
// signature (a download unpacked there, say): it is never obeyed. The home
// server's signed one takes its place, and without one the start fails as it
// does with no catalogue at all.
TEST(CatalogueSource, AtAFirstStartAnUnsignedCatalogueInTheChosenDirectoryIsNotObeyed)
{
    checkFirstStarts({
        {"in the directory unsigned, not served", nothing, true, notFound, "", nullptr, unsignedInDir},
        {"in the directory unsigned, no home server", nothing, false, notFound, "", nullptr, unsignedInDir},
        {"an unpacked bundle, not served", nothing, true, notFound, "", nullptr, unpackedBundle},
        {"an unpacked bundle, served", nothing, true, catalogue, served, nullptr, unpackedBundle},
    });
}

// Cancel pressed while the catalogue of a first start is still on its way:
// the run ends as cancelled, with no selection dialog left without owner.
TEST(CatalogueSource, CancelDuringTheDownloadEndsTheRun)
{
    WebServerPtr home = startWebServer(updaterHost);
    ASSERT_TRUE(home);
    WebObject catalogue;
    catalogue.body = "serial=1\nname=Served\nsource=tools/served.zip\ndestination=Served\n" + std::string(6000, '\n');
    catalogue.pieceSize = 1000;
    catalogue.pieceDelayMs = 700;
    serveObject(home.get(), "Pellido/Pellido.txt", catalogue);
    WebObject signature;
    signature.body = testSignature(catalogue.body);
    serveObject(home.get(), "Pellido/Pellido.txt.sig", signature);
    std::string dir = makeScratchDir("installed");
    setPellidoSetting("InstallDir", dir);
    std::string downloads = makeScratchDir("download");

    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram program = startPellido(placeProgram(downloads, nullptr));
    HWND log = waitForWindow("Pellido", program.id, 20000);
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(waitUntil([&] { return logText(program.id).find("Retrieving default") != std::string::npos; },
                          20000));
    pressButton(log, IDCANCEL);
    bool selectionShown = false;
    EXPECT_TRUE(waitUntil([&] {
        if (HWND selection = waitForWindow("Pellido Program Selection", program.id, 0)) {
            selectionShown = true;
            pressButton(selection, IDCANCEL);
        }
        return WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0;
    }, 30000));
    EXPECT_EQ(waitForExit(program), 0);
    EXPECT_FALSE(selectionShown);
    std::vector<std::string> boxes = stopAnsweringMessageBoxes();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(GetFileAttributesA((dir + "Served").c_str()), INVALID_FILE_ATTRIBUTES);
}
