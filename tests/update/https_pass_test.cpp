// The update pass end to end over either scheme, and the ways a secure site
// is refused. Over HTTPS the catalogue names its site "https://<address>",
// Debian's nginx serves that address's port 443 with a certificate of the
// case's own test authority and hands each request on to the tests' web
// server, and the system's certificate check decides whether the program may
// take what comes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "support/tls_front.h"
#include "update_scenario.h"

namespace {

const char oldStamp[] = "Tue, 20 Oct 2015 06:00:00 GMT";
const char stamp[] = "Wed, 21 Oct 2015 07:28:00 GMT";

Tool tool(const std::string& name)
{
    Tool made;
    made.name = name;
    made.files = toolFiles(name, "2");
    made.stamp = stamp;
    return made;
}

// Requests as "METHOD path", in order.
std::vector<std::string> requestLines(const std::vector<WebRequest>& requests)
{
    std::vector<std::string> lines;
    for (const WebRequest& request : requests)
        lines.push_back(request.method + " " + request.path);
    return lines;
}

// The TLS connections (X-Front values) that carried `requests`; "" stands for
// a request that came in plain HTTP.
std::vector<std::string> frontsOf(const std::vector<WebRequest>& requests)
{
    std::vector<std::string> fronts;
    for (const WebRequest& request : requests) {
        bool known = false;
        for (const std::string& front : fronts)
            known = known || front == request.front;
        if (!known)
            fronts.push_back(request.front);
    }
    return fronts;
}

int count(const std::vector<WebRequest>& requests, const char* method)
{
    int n = 0;
    for (const WebRequest& request : requests)
        n += request.method == method;
    return n;
}

// The scheme of the catalogue's site.
struct Scheme {
    const char* label;
    bool secure;  // "https://": the case's TLS front, with a trusted certificate, before the site
};

void PrintTo(const Scheme& scheme, std::ostream* out) { *out << scheme.label; }

}  // namespace

class HttpsScenario : public UpdateScenario {
protected:
    void SetUp() override
    {
        UpdateScenario::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        address = webServerHost(site());
        siteScheme = "https://";
        ASSERT_TRUE(makeTlsCertificates(address));
        ASSERT_TRUE(trustTestAuthority());
    }

    void TearDown() override
    {
        front.reset();
        UpdateScenario::TearDown();
    }

    std::string address;
    TlsFrontPtr front{nullptr, &stopTlsFront};
};

// The update pass over the site in either scheme: every check of the plain
// pass holds over TLS too, and over TLS nothing goes in plain text.
class PassOverEitherScheme : public UpdateScenario, public ::testing::WithParamInterface<Scheme> {
protected:
    void SetUp() override
    {
        UpdateScenario::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        address = webServerHost(site());
        if (!GetParam().secure)
            return;
        siteScheme = "https://";
        ASSERT_TRUE(makeTlsCertificates(address));
        ASSERT_TRUE(trustTestAuthority());
        front = startTlsFront(address, "good");
        ASSERT_TRUE(front);
    }

    void TearDown() override
    {
        front.reset();
        UpdateScenario::TearDown();
    }

    // The connection that carried all of `requests`, the one a pass keeps
    // (its TLS connection over https); empty when they took more than one,
    // or when a request came in plain text over https.
    std::string oneConnection(const std::vector<WebRequest>& requests)
    {
        std::vector<std::string> used;
        if (GetParam().secure) {
            used = frontsOf(requests);
            for (const std::string& tls : used)
                if (tls.rfind("tls ", 0) != 0)
                    return "";
        } else {
            for (const WebRequest& request : requests)
                if (used.empty() || used.back() != std::to_string(request.connection))
                    used.push_back(std::to_string(request.connection));
        }
        return used.size() == 1 ? used[0] : "";
    }

    std::string address;
    TlsFrontPtr front{nullptr, &stopTlsFront};
};

// A login run over tools of every state: only what changed or went missing is
// downloaded, a redirect inside the host is followed in the site's scheme,
// and every request of a run goes through one connection. The next run, in
// which the user ticks one more tool, installs it and finds every other tool
// current with one stamp request each, on a connection of its own.
TEST_P(PassOverEitherScheme, DownloadsOnlyWhatChangedOrWentMissingOnOneConnection)
{
    Tool current = tool("Alpha");
    current.autostart = true;
    Tool changed = tool("Bravo");
    Tool dirGone = tool("Charlie");
    Tool caseOnly = tool("Delta");
    caseOnly.menu = "";  // the command interpreter in the tool's directory
    Tool moved = tool("Echo");  // moved on the same host; the redirect says so in the site's scheme
    std::vector<Tool> tools = {current, changed, dirGone, caseOnly, moved};
    Tool fresh = tool("Foxtrot");  // not installed: the login run leaves it alone
    for (const Tool& t : {current, changed, dirGone, caseOnly, fresh})
        serveTool(t);
    WebObject redirect;
    redirect.status = 302;
    std::string scheme = GetParam().secure ? "https://" : "http://";
    redirect.extraHeaders = "Location: " + scheme + address + "/moved/Echo.zip\r\n";
    serveObject(site(), moved.source(), redirect);
    WebObject archive;
    archive.body = buildZip(moved.files);
    archive.lastModified = moved.stamp;
    serveObject(site(), "moved/Echo.zip", archive);
    std::vector<Tool> catalogue = tools;
    catalogue.push_back(fresh);
    writeCatalogue(catalogue);

    markInstalled("Alpha", stamp);
    CreateDirectoryA(toolDir("Alpha").c_str(), nullptr);
    writeFile(toolDir("Alpha") + "tool.exe", "Alpha program 1");
    writeFile(quickLaunchLink("Alpha"), "an old Quick Launch shortcut");  // quicklaunch is off: deleted
    markInstalled("Bravo", oldStamp);
    setPellidoSetting("removed__Bravo", "1");
    CreateDirectoryA(toolDir("Bravo").c_str(), nullptr);
    writeFile(toolDir("Bravo") + "user.cfg", "kept");  // not in the new archive
    markInstalled("Charlie", stamp);                  // but its directory is gone
    markInstalled("Delta", "WED, 21 OCT 2015 07:28:00 GMT");
    markInstalled("Echo", oldStamp);

    RunResult result = run("-update");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.boxes.empty()) << result.boxes.front();
    EXPECT_EQ(lineOf(result.log, "Alpha"), "Up to date (21 Oct 2015 07:28)\r\n") << result.log;
    for (const char* name : {"Bravo", "Charlie", "Delta", "Echo"})
        EXPECT_EQ(lineOf(result.log, name), "Updating (21 Oct 2015 07:28)\r\n") << name;

    // The current tool cost one request and kept its files; the others arrived.
    EXPECT_EQ(readFile(toolDir("Alpha") + "tool.exe"), "Alpha program 1");
    for (const Tool& t : tools) {
        std::vector<WebRequest> requests = requestsFor(t.source());
        EXPECT_EQ(count(requests, "HEAD"), 1) << t.name;
        EXPECT_EQ(count(requests, "GET"), t.name == "Alpha" ? 0 : 1) << t.name;
        EXPECT_EQ(pellidoSetting(("installed__" + t.name).c_str()), stamp) << t.name;
        if (t.name != "Alpha") {
            EXPECT_EQ(readFile(toolDir(t.name) + "tool.exe"), t.name + " program 2") << t.name;
        }
    }
    EXPECT_EQ(readFile(toolDir("Bravo") + "user.cfg"), "kept");
    EXPECT_EQ(pellidoSetting("removed__Bravo"), "<missing>");
    EXPECT_FALSE(exists(installDir + "temp.zip"));
    std::vector<WebRequest> firstPass = webServerRequests(site());
    std::vector<std::string> expected = {
        "HEAD /tools/Alpha.zip", "HEAD /tools/Bravo.zip",   "GET /tools/Bravo.zip",
        "HEAD /tools/Charlie.zip", "GET /tools/Charlie.zip", "HEAD /tools/Delta.zip",
        "GET /tools/Delta.zip",  "HEAD /tools/Echo.zip",    "HEAD /moved/Echo.zip",
        "GET /tools/Echo.zip",   "GET /moved/Echo.zip"};
    EXPECT_EQ(requestLines(firstPass), expected);
    std::string firstConnection = oneConnection(firstPass);
    EXPECT_NE(firstConnection, "") << "one connection for the pass, nothing in plain HTTP over https";
    if (!GetParam().secure) {
        EXPECT_EQ(webServerConnections(site()), 1);
    }

    // Shortcuts follow the flags on current and updated tools alike.
    LinkFields menu = readShellLink(startMenuLink("Alpha"));
    EXPECT_EQ(menu.target, toolDir("Alpha") + "tool.exe");
    EXPECT_EQ(menu.description, "The Alpha tool");
    EXPECT_EQ(readShellLink(startupLink("Alpha")).target, toolDir("Alpha") + "tool.exe");
    EXPECT_FALSE(exists(quickLaunchLink("Alpha")));
    LinkFields console = readShellLink(startMenuLink("Delta"));
    char comspec[MAX_PATH] = "";
    GetEnvironmentVariableA("ComSpec", comspec, MAX_PATH);
    EXPECT_EQ(console.target, comspec);
    EXPECT_EQ(console.workingDirectory, toolDir("Delta"));

    // The user ticks Foxtrot (the sixth row: boxes 1016-1018) and keeps the
    // rest: it is installed, and every other tool is current with one stamp
    // request each (two for the moved one), nothing downloaded.
    RunResult next = runInteractive([](HWND dialog) { setChecked(dialog, 1016, true); });
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_TRUE(next.boxes.empty()) << next.boxes.front();
    for (const Tool& t : tools)
        EXPECT_EQ(lineOf(next.log, t.name), "Up to date (21 Oct 2015 07:28)\r\n") << next.log;
    EXPECT_EQ(lineOf(next.log, "Foxtrot"), "Installing (21 Oct 2015 07:28)\r\n") << next.log;
    EXPECT_EQ(pellidoSetting("installed__Foxtrot"), stamp);
    EXPECT_EQ(readFile(toolDir("Foxtrot") + "tool.exe"), "Foxtrot program 2");
    EXPECT_EQ(readShellLink(startupLink("Alpha")).target, toolDir("Alpha") + "tool.exe");
    std::vector<WebRequest> all = webServerRequests(site());
    std::vector<WebRequest> nextPass(all.begin() + static_cast<long>(firstPass.size()), all.end());
    expected = {"HEAD /tools/Alpha.zip", "HEAD /tools/Bravo.zip", "HEAD /tools/Charlie.zip",
                "HEAD /tools/Delta.zip", "HEAD /tools/Echo.zip",  "HEAD /moved/Echo.zip",
                "HEAD /tools/Foxtrot.zip", "GET /tools/Foxtrot.zip"};
    EXPECT_EQ(requestLines(nextPass), expected);
    std::string nextConnection = oneConnection(nextPass);
    EXPECT_NE(nextConnection, "");
    EXPECT_NE(nextConnection, firstConnection) << "a new process, a new connection";
}

INSTANTIATE_TEST_SUITE_P(Schemes, PassOverEitherScheme,
                         ::testing::Values(Scheme{"Http", false}, Scheme{"Https", true}),
                         [](const ::testing::TestParamInfo<Scheme>& row) { return std::string(row.param.label); });

using HttpsPass = HttpsScenario;

// Once the installed catalogue is signed, an entry without a checksum has
// nothing but its transport to vouch for its archive, which then runs at
// every login: it is taken from an https site only. Over plain HTTP it is
// refused, and the user is told why; an entry with a checksum is taken either
// way, and a catalogue from before signing keeps working as it did.
TEST_F(HttpsPass, AnEntryWithoutAChecksumIsTakenFromASignedCatalogueOnlyOverHttps)
{
    front = startTlsFront(address, "good");
    ASSERT_TRUE(front);
    // In the order an installation lives through them: before signing, then
    // signed; the earlier cases' tools stay listed and current.
    struct Case {
        const char* label;
        bool signedCatalogue;
        const char* scheme;
        bool uncheckedTaken;
    } const cases[] = {
        {"from before signing, plain HTTP", false, "", true},
        {"signed, https", true, "https://", true},
        {"signed, plain HTTP", true, "", false},
    };
    std::vector<Tool> tools;
    int index = 0;
    for (const Case& c : cases) {
        Tool unchecked = tool("Unchecked" + std::to_string(index));
        Tool checked = tool("Checked" + std::to_string(index++));
        checked.sha256 = archiveSha256(checked);
        for (const Tool& t : {unchecked, checked}) {
            serveTool(t);
            markInstalled(t.name, oldStamp);
            tools.push_back(t);
        }
        siteScheme = c.scheme;
        writeCatalogue(tools);
        if (c.signedCatalogue)
            setPellidoSetting("CatalogueSerial", "1");

        RunResult result = run("-update");
        EXPECT_EQ(result.exitCode, c.uncheckedTaken ? 0 : 2) << c.label;
        EXPECT_EQ(lineOf(result.log, checked.name), "Updating (21 Oct 2015 07:28)\r\n") << c.label;
        EXPECT_EQ(readFile(toolDir(checked.name) + "tool.exe"), checked.name + " program 2") << c.label;
        if (c.uncheckedTaken) {
            EXPECT_TRUE(result.boxes.empty()) << c.label << ": " << result.boxes.front();
            EXPECT_EQ(lineOf(result.log, unchecked.name), "Updating (21 Oct 2015 07:28)\r\n") << c.label;
            EXPECT_EQ(readFile(toolDir(unchecked.name) + "tool.exe"), unchecked.name + " program 2") << c.label;
            EXPECT_EQ(pellidoSetting(("installed__" + unchecked.name).c_str()), stamp) << c.label;
        } else {
            ASSERT_EQ(result.boxes.size(), 1u) << c.label;
            EXPECT_EQ(result.boxes[0].rfind("Pellido Error|Refused to download " + unchecked.source() +
                                            ": its entry in the signed catalogue carries no sha256, and over "
                                            "plain HTTP anyone on the network could change the archive.", 0),
                      0u)
                << result.boxes[0];
            EXPECT_EQ(lineOf(result.log, unchecked.name), "Updating (21 Oct 2015 07:28) * Failed!\r\n") << c.label;
            EXPECT_FALSE(exists(toolDir(unchecked.name))) << c.label;
            EXPECT_EQ(pellidoSetting(("installed__" + unchecked.name).c_str()), oldStamp) << c.label;
            for (const WebRequest& request : requestsFor(unchecked.source()))
                EXPECT_EQ(request.method, "HEAD") << c.label << ": the archive is never asked for";
        }
    }
}

// One way the secure site can fail, and what the user is told about it.
struct Refusal {
    const char* label;
    const char* certificate;  // the front's server certificate; "none": plain HTTP on port 443
    const char* location;     // the archive's redirect, "%s" for the address; null: none
    const char* reason;       // in the tool's log line after "Failed"
};

// Cases are named by their label; the label is enough in a failure's report too.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.label; }

class HttpsRefusals : public HttpsScenario, public ::testing::WithParamInterface<Refusal> {};

// Whatever the refusal, the tool is not installed, its stamp not written, no
// shortcut made, and the user is told why. A redirect's target serves the
// real archive, so a program that followed it anyway would install the tool.
TEST_P(HttpsRefusals, TheToolIsNotInstalledAndTheLogSaysWhy)
{
    const Refusal& refusal = GetParam();
    Tool alpha = tool("Alpha");
    alpha.autostart = true;
    writeCatalogue({alpha});
    WebObject archive;
    archive.body = buildZip(alpha.files);
    archive.lastModified = stamp;
    if (refusal.location) {
        WebObject redirect;
        redirect.status = 302;
        redirect.lastModified = stamp;
        std::string location = refusal.location;
        size_t at = location.find("%s");
        if (at != std::string::npos)
            location.replace(at, 2, address);
        redirect.extraHeaders = "Location: " + location + "\r\n";
        serveObject(site(), alpha.source(), redirect);
        serveObject(site(), "moved/Alpha.zip", archive);
    } else {
        serveObject(site(), alpha.source(), archive);
    }
    front = startTlsFront(address, refusal.certificate);
    ASSERT_TRUE(front);

    RunResult result = runInteractive([](HWND dialog) {
        setChecked(dialog, 1001, true);
        setChecked(dialog, 1002, true);
    });
    EXPECT_EQ(result.exitCode, 2);
    std::vector<std::string> boxes = {"Pellido Error|tools/Alpha.zip is not available"};
    EXPECT_EQ(result.boxes, boxes);
    EXPECT_EQ(lineOf(result.log, "Alpha"), std::string("Failed (") + refusal.reason + ")\r\n") << result.log;
    EXPECT_EQ(pellidoSetting("installed__Alpha"), "<missing>");
    EXPECT_FALSE(exists(toolDir("Alpha")));
    EXPECT_FALSE(exists(installDir + "temp.zip"));
    EXPECT_FALSE(exists(startMenuLink("Alpha")));
    EXPECT_FALSE(exists(startupLink("Alpha")));

    std::vector<WebRequest> requests = webServerRequests(site());
    if (refusal.location) {
        // Asked once over TLS; the target was never asked, in either scheme.
        EXPECT_EQ(requestLines(requests), std::vector<std::string>{"HEAD /tools/Alpha.zip"});
        EXPECT_EQ(frontsOf(requests).at(0).rfind("tls ", 0), 0u);
    } else {
        // A refused certificate, or a port that speaks no TLS, ends the
        // connection before any request is sent.
        EXPECT_TRUE(requests.empty()) << requestLines(requests).front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, HttpsRefusals,
    ::testing::Values(
        Refusal{"SelfSigned", "selfsigned", nullptr, "the server's certificate is not trusted"},
        Refusal{"UnknownAuthority", "stranger", nullptr, "the server's certificate is not trusted"},
        Refusal{"WrongName", "wrongname", nullptr, "the server's certificate is for another name"},
        Refusal{"Expired", "expired", nullptr, "the server's certificate has expired or is not yet valid"},
        Refusal{"NoTlsOnThePort", "none", nullptr, "no secure connection could be made"},
        Refusal{"ToPlainHttp", "good", "http://%s/moved/Alpha.zip",
                "the server sends it to another host or to plain HTTP"},
        Refusal{"ToAnotherHost", "good", "https://other.invalid/moved/Alpha.zip",
                "the server sends it to another host or to plain HTTP"},
        Refusal{"ToAnotherPort", "good", "https://%s:8443/moved/Alpha.zip",
                "the server sends it to another host or to plain HTTP"}),
    [](const ::testing::TestParamInfo<Refusal>& row) { return std::string(row.param.label); });
