// Transport faults during a login run over three installed tools: the download
// host misbehaves for Bravo's new version (or is gone for all three). Each
// failing tool is reported once and keeps its stamp and files, no temp.zip
// stays, the other tools are untouched, and the next run without the fault
// brings the update.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "reliability_scenario.h"
#include "support/scratch.h"

namespace {

struct TransportFault {
    const char* label;
    // Turns Bravo's new archive into the faulty answer; `host` is the site's address.
    std::function<void(WebObject&, const std::string& host)> make;
    bool mayHold;  // the platform may carry the answer through: then the update must simply succeed
};

void PrintTo(const TransportFault& row, std::ostream* out) { *out << row.label; }

const TransportFault transportFaults[] = {
    {"BodyCutAtTheStart", [](WebObject& o, const std::string&) { o.breakAfter = 0; }, false},
    {"BodyCutInTheMiddle", [](WebObject& o, const std::string&) { o.breakAfter = o.body.size() / 2; }, false},
    {"BodyCutOneByteShort", [](WebObject& o, const std::string&) { o.breakAfter = o.body.size() - 1; }, false},
    {"BodyStallsInTheMiddle", [](WebObject& o, const std::string&) { o.stallAfter = o.body.size() / 2; }, false},
    {"HeadersOf100KiB",
     [](WebObject& o, const std::string&) { o.extraHeaders = "X-Filler: " + std::string(100 * 1024, 'f') + "\r\n"; },
     true},
    {"RedirectLoop",
     [](WebObject& o, const std::string& host) {
         o.status = 302;
         o.body = "<html>moved</html>";
         o.extraHeaders = "Location: http://" + host + "/tools/Bravo.zip\r\n";
     },
     false},
    {"NotFoundPageWithADate",
     [](WebObject& o, const std::string&) {
         o.status = 404;
         o.body = "<html><body><h1>404 Not Found</h1></body></html>";
     },
     false},
    {"ServerErrorPageWithoutADate",
     [](WebObject& o, const std::string&) {
         o.status = 500;
         o.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
         o.lastModified.clear();
     },
     false},
    {"NoLastModified", [](WebObject& o, const std::string&) { o.lastModified.clear(); }, false},
    {"LastModifiedOf600Bytes",
     [](WebObject& o, const std::string&) { o.lastModified = std::string(stampTwo) + std::string(571, 'x'); },
     false},
    {"RefusedConnection", nullptr, false},  // the site is gone: all three fail
};

class TransportFaults : public ReliabilityScenario, public ::testing::WithParamInterface<TransportFault> {};

}  // namespace

TEST_P(TransportFaults, EachFailingToolIsReportedOnceKeepsItsStateAndIsRepairedNextRun)
{
    const TransportFault& fault = GetParam();
    installThree();
    if (HasFatalFailure())
        return;
    std::map<std::string, std::string> settingsBefore = pellidoSettings();

    Tool next = versionedTool("Bravo", 2);
    std::string host = webServerHost(site());
    std::vector<std::string> failing;
    if (fault.make) {
        WebObject served;
        served.body = buildZip(next.files);
        served.lastModified = next.stamp;
        fault.make(served, host);
        serveObject(site(), next.source(), served);
        failing = {"Bravo"};
    } else {
        siteServer.reset();  // nothing listens there any more
        failing = {"Alpha", "Bravo", "Charlie"};
    }

    DWORD started = GetTickCount();
    RunResult faulty = run("-update");
    DWORD took = GetTickCount() - started;
    // A login run must not hang on a silent server: the stall fails within the
    // fetcher's limit on silence and some slack.
    EXPECT_LT(took, 110000u) << "the run took " << took << " ms";
    EXPECT_FALSE(exists(installDir + "temp.zip"));

    bool held = fault.mayHold && faulty.boxes.empty() && pellidoSetting("installed__Bravo") == stampTwo;
    EXPECT_EQ(faulty.exitCode, held ? 0 : 2) << "2: one or more tools failed";
    if (held) {
        expectToolFiles("Bravo", 2);
    } else {
        EXPECT_EQ(faulty.boxes.size(), failing.size()) << listed(faulty.boxes);
        for (const std::string& name : failing) {
            EXPECT_NE(lineOf(faulty.log, name).find("Failed"), std::string::npos) << name << ": " << faulty.log;
            expectToolFiles(name, 1);
        }
        EXPECT_EQ(pellidoSettings(), settingsBefore);
    }
    for (const char* name : {"Alpha", "Charlie"}) {
        if (fault.make) {
            EXPECT_EQ(lineOf(faulty.log, name), "Up to date (20 Oct 2015 06:00)\r\n") << name;
        }
        EXPECT_EQ(pellidoSetting((std::string("installed__") + name).c_str()), stampOne);
    }

    // The next run, with the host answering properly again, completes the update.
    if (!fault.make) {
        siteServer = startWebServer(host.c_str());
        ASSERT_TRUE(siteServer);
        for (const Tool& tool : tools)
            serveTool(tool);
    }
    serveTool(next);
    RunResult repaired = run("-update");
    EXPECT_EQ(repaired.exitCode, 0);
    EXPECT_TRUE(repaired.boxes.empty()) << listed(repaired.boxes);
    if (!held) {
        EXPECT_EQ(lineOf(repaired.log, "Bravo"), "Updating (21 Oct 2015 07:28)\r\n");
    }
    EXPECT_EQ(pellidoSetting("installed__Bravo"), stampTwo);
    expectToolFiles("Bravo", 2);
    EXPECT_FALSE(exists(installDir + "temp.zip"));
    RecordProperty("held", held ? "carried through" : "failed cleanly");
}

INSTANTIATE_TEST_SUITE_P(Faults, TransportFaults, ::testing::ValuesIn(transportFaults), CaseLabel());
