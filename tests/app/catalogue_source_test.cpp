// Where a start finds the catalogue when the installation directory has none:
// beside the started program first, else on the home server, else nowhere. Of
// the home server's answers only a whole catalogue under a 2xx is kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "program/identity.h"
#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "support/web_server.h"

TEST(CatalogueSource, BesideTheProgramWinsOverTheHomeServerWhichWinsOverNothing)
{
    const std::string beside = "name=Beside\nsource=tools/beside.zip\ndestination=Beside\n";
    const std::string served = "name=Served\nsource=tools/served.zip\ndestination=Served\n";
    const std::string retrieving =
        std::string("Retrieving default configuration file from: ") + updaterHost + " ...\r\n\r\n";
    // What the home server answers for the catalogue.
    enum Answer { catalogue, errorPage, htmlPage, cutHeaders, notFound };
    struct Case {
        const char* label;
        bool besideProgram;
        bool besideUnreadable;  // what lies beside is a directory of that name
        bool server;        // the home server runs
        Answer answer;
        std::string expected;  // the installed catalogue; empty: the fatal error
    } cases[] = {
        {"beside and served", true, false, true, catalogue, beside},
        {"served only", false, false, true, catalogue, served},
        {"beside unreadable, served", false, true, true, catalogue, served},
        {"not served", false, false, true, notFound, ""},
        {"a 404 page with a catalogue's text", false, false, true, errorPage, ""},
        {"a portal's page with a 200", false, false, true, htmlPage, ""},
        {"a response cut inside its headers", false, false, true, cutHeaders, ""},
        {"no home server", false, false, false, notFound, ""},
    };
    for (const Case& c : cases) {
        WebServerPtr home(nullptr, &stopWebServer);
        if (c.server) {
            home = startWebServer(updaterHost);
            ASSERT_TRUE(home) << c.label;
            WebObject object;
            object.body = served;
            if (c.answer == errorPage)
                object.status = 404;
            if (c.answer == htmlPage)
                object.body = "<html>\n<head><title>Welcome</title></head>\n"
                              "<body><form action=\"login\">Room number=<input name=room></form></body>\n</html>\n";
            if (c.answer == cutHeaders)
                object.headersCutAfter = 40;
            if (c.answer != notFound)
                serveObject(home.get(), "Pellido/Pellido.txt", object);
        }
        std::string dir = makeScratchDir("installed");
        setPellidoSetting("InstallDir", dir);
        std::string downloads = makeScratchDir("download");
        std::string exe = placeProgram(downloads, c.besideProgram ? beside.c_str() : nullptr);
        if (c.besideUnreadable)
            CreateDirectoryA((downloads + "Pellido.txt").c_str(), nullptr);

        startAnsweringMessageBoxes(IDCANCEL, true);
        StartedProgram program = startPellido(exe);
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
            EXPECT_EQ(GetFileAttributesA((dir + "Pellido.txt").c_str()), INVALID_FILE_ATTRIBUTES) << c.label;
        } else {
            EXPECT_EQ(exitCode, 0) << c.label;
            std::vector<std::string> expectedBoxes;
            if (c.besideUnreadable)
                expectedBoxes.push_back("Pellido Error|Failed to copy configuration file: " + downloads + "Pellido.txt");
            EXPECT_EQ(boxes, expectedBoxes) << c.label;
            EXPECT_EQ(readFile(dir + "Pellido.txt"), c.expected) << c.label;
            EXPECT_EQ(log.find(retrieving) != std::string::npos, !c.besideProgram) << c.label;
        }
        if (home) {
            // The catalogue's requests; the run's own version check comes later.
            std::vector<WebRequest> requests;
            for (const WebRequest& request : webServerRequests(home.get()))
                if (request.path != "/Pellido/version")
                    requests.push_back(request);
            ASSERT_EQ(requests.size(), c.besideProgram ? 0u : 1u) << c.label;
            if (!requests.empty()) {
                EXPECT_EQ(requests[0].method, "GET") << c.label;
                EXPECT_EQ(requests[0].path, "/Pellido/Pellido.txt") << c.label;
            }
        }
    }
}

// Cancel pressed while the catalogue of a first start is still on its way:
// the run ends as cancelled, with no selection dialog left without owner.
TEST(CatalogueSource, CancelDuringTheDownloadEndsTheRun)
{
    WebServerPtr home = startWebServer(updaterHost);
    ASSERT_TRUE(home);
    WebObject catalogue;
    catalogue.body = "name=Served\nsource=tools/served.zip\ndestination=Served\n" + std::string(6000, '\n');
    catalogue.pieceSize = 1000;
    catalogue.pieceDelayMs = 700;
    serveObject(home.get(), "Pellido/Pellido.txt", catalogue);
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
