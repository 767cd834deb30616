// The HTTP fetcher against the tests' own web server on loopback: bodies into
// files, failed transfers, the Last-Modified stamp, small texts, the session.
#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "program/identity.h"
#include "support/scratch.h"
#include "support/web_server.h"
#include "support/zip_kit.h"
#include "util/files.h"
#include "web/fetcher.h"

namespace {

const char stamp[] = "Wed, 21 Oct 2015 07:28:00 GMT";

// Every byte value, so nothing on the way may treat the body as text.
std::string binaryBody(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return body;
}

WebObject object(const std::string& body, int status = 200)
{
    WebObject served;
    served.body = body;
    served.status = status;
    return served;
}

// `body` in chunks of `chunkSize` bytes, without a length; breaking off after
// `breakAfter` bytes inside a chunk when that is not negative.
WebObject chunked(const std::string& body, size_t chunkSize, long long breakAfter = -1)
{
    WebObject served = object(body);
    served.chunked = true;
    served.pieceSize = chunkSize;
    served.breakAfter = breakAfter;
    return served;
}

// A partial answer (206) for bytes `first` on of an object of `total` bytes,
// chunked so that only its Content-Range tells its length.
WebObject partial(const std::string& body, long long first, long long total, long long breakAfter = -1)
{
    WebObject served = chunked(body, 40000, breakAfter);
    served.status = 206;
    served.extraHeaders = "Content-Range: bytes " + std::to_string(first) + "-" +
                          std::to_string(first + static_cast<long long>(body.size()) - 1) + "/" +
                          std::to_string(total) + "\r\n";
    return served;
}

class Fetcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = startWebServer();
        ASSERT_TRUE(server);
        ASSERT_EQ(webOpen(webServerHost(server.get())), 1);
        dir = makeScratchDir("web");
    }
    void TearDown() override
    {
        webClose();
        removeScratch(dir);
    }
    WebServer* web() { return server.get(); }

    WebServerPtr server{nullptr, &stopWebServer};
    std::string dir;
};

TEST_F(Fetcher, DownloadsWholeBodiesFreshFromTheServerOnOneConnection)
{
    WebObject slow = object("slow text arriving in pieces\r\n");
    slow.pieceSize = 7;
    slow.pieceDelayMs = 30;
    struct Case {
        const char* path;
        WebObject served;
    } cases[] = {
        {"empty", object("")},
        {"/version", object("1.3.3\r\n")},
        // Several pieces of the 100 KiB transfer buffer and an odd remainder.
        {"tools/big.zip", object(binaryBody(3 * 102400 + 17))},
        {"slow.txt", slow},
        // Lengths told only by the chunks, or by a partial answer's range.
        {"chunked.zip", chunked(binaryBody(300000), 7000)},
        {"part.zip", partial(binaryBody(200000), 100000, 300000)},
    };
    auto url = [&](const char* path) {
        return std::string("http://") + webServerHost(web()) + (path[0] == '/' ? "" : "/") + path;
    };
    for (const Case& c : cases) {
        serveObject(web(), c.path, c.served);
        DeleteUrlCacheEntryA(url(c.path).c_str());  // an earlier run's, under the same address
    }
    for (const Case& c : cases) {
        std::string file = dir + "got.bin";
        EXPECT_EQ(webDownload(c.path, file.c_str()), 1) << c.path;
        EXPECT_TRUE(fileExists(file.c_str())) << c.path;
        EXPECT_EQ(readFile(file), c.served.body) << c.path;
    }

    // A changed object arrives changed: nothing comes from a cache.
    serveObject(web(), "version", object("1.3.4\r\n"));
    EXPECT_EQ(webDownload("version", (dir + "again.txt").c_str()), 1);
    EXPECT_EQ(readFile(dir + "again.txt"), "1.3.4\r\n");

    // Every request made the same way, and all of them on one connection.
    std::vector<WebRequest> requests = webServerRequests(web());
    ASSERT_EQ(requests.size(), 7u);
    for (const WebRequest& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.version, "HTTP/1.1");
        EXPECT_EQ(r.userAgent, std::string("Pellido/") + programVersion);
    }
    EXPECT_EQ(requests[1].path, "/version");
    EXPECT_EQ(webServerConnections(web()), 1);

    // Nothing of it was kept in the system's web cache.
    for (const Case& c : cases) {
        DWORD size = 0;
        EXPECT_FALSE(GetUrlCacheEntryInfoA(url(c.path).c_str(), nullptr, &size) ||
                     GetLastError() == ERROR_INSUFFICIENT_BUFFER)
            << url(c.path);
    }
}

// A cookie a server sets is neither kept in the user's jar nor sent back, in
// any kind of request, and a challenge for credentials is not answered.
TEST_F(Fetcher, SendsNoCookieAServerSetAndAnswersNoChallenge)
{
    WebObject setter = object("1.3.3\r\n");
    setter.lastModified = stamp;
    setter.extraHeaders = "Set-Cookie: visit=1; Path=/\r\nSet-Cookie: session=secret; Path=/; Max-Age=3600\r\n";
    serveObject(web(), "version", setter);
    WebObject challenge = object("denied", 401);
    challenge.extraHeaders = "WWW-Authenticate: Basic realm=\"zorvatek\"\r\n";
    serveObject(web(), "private", challenge);

    char buffer[webTextSize];
    EXPECT_EQ(webReadText("version", buffer), 1);
    EXPECT_EQ(webLastModified("version", buffer), 1);
    EXPECT_EQ(webDownload("version", (dir + "version").c_str()), 1);
    EXPECT_EQ(webReadText("private", buffer), 0);
    webClose();
    ASSERT_EQ(webOpen(webServerHost(web())), 1);  // a new session does not find it either
    EXPECT_EQ(webReadText("version", buffer), 1);

    std::vector<WebRequest> requests = webServerRequests(web());
    ASSERT_EQ(requests.size(), 5u);
    for (const WebRequest& r : requests)
        EXPECT_EQ(r.cookie, "") << r.method << " " << r.path;
}

// A cut body is reported as one, with how much of it arrived, so the words
// for the user name it and a later request could go on from there.
TEST_F(Fetcher, FailedDownloadLeavesNoFileUnderTheName)
{
    WebObject broken = object(binaryBody(300000));
    broken.breakAfter = 150000;
    WebObject brokenEarly = object(binaryBody(1000));
    brokenEarly.breakAfter = 0;
    WebObject errorPage = object("<html><body>No such archive</body></html>", 404);
    errorPage.lastModified = stamp;
    struct Case {
        const char* path;
        WebObject served;
        long long cutAt;  // >= 0: a cut body, with this many bytes received; -1: no body taken
    } cases[] = {
        {"broken.zip", broken, 150000},         // the connection breaks off mid-body
        {"early.zip", brokenEarly, 0},          // ... before the first body byte
        {"part.zip", partial(binaryBody(200000), 100000, 300000, 90000), 90000},  // short of its range
        {"gone.zip", errorPage, -1},            // an error page is not the archive
        {"fails.zip", object("Internal error", 500), -1},
        {"never-served.zip", {}, -1},           // the server's own 404
    };
    for (const Case& c : cases)
        if (c.served.status != 200 || !c.served.body.empty())
            serveObject(web(), c.path, c.served);
    for (const Case& c : cases) {
        // An earlier file under the name goes too: the caller tests whether
        // the file exists to see whether the download worked.
        std::string file = dir + "temp.zip";
        writeFile(file, "stale");
        WebDownload download;
        EXPECT_EQ(webDownloadTo(c.path, file.c_str(), download), 0) << c.path;
        EXPECT_FALSE(fileExists(file.c_str())) << c.path;
        EXPECT_EQ(download.cut, c.cutAt >= 0) << c.path;
        if (c.cutAt >= 0) {
            EXPECT_EQ(webFailure(), WebFailure::Cut) << c.path;
            EXPECT_EQ(download.received, c.cutAt) << c.path;
            EXPECT_NE(webFailureText(webFailure()), nullptr) << c.path;
        }
    }
    // The session still works after all of that.
    serveObject(web(), "ok.zip", object("fine"));
    EXPECT_EQ(webDownload("ok.zip", (dir + "ok.zip").c_str()), 1);
    EXPECT_EQ(readFile(dir + "ok.zip"), "fine");
}

// WinINet under Wine ends a chunked body cut before its last chunk like a
// whole one, so the fetcher cannot always tell such a cut (where the platform
// reports it, it is a cut like any other). What it then delivers is the
// archive's beginning, and a zip archive's directory is at its end: the
// archive check before any extraction refuses it, so it is never unpacked.
TEST_F(Fetcher, ChunkedBodyCutBeforeItsLastChunkIsNeverTakenForTheArchive)
{
    std::vector<ZipEntry> entries;
    for (unsigned i = 0; i < 6; ++i)
        entries.emplace_back("tool/part" + std::to_string(i) + ".bin", sampleBytes(60000, i, 0));
    const std::string archive = buildZip(entries);
    serveObject(web(), "whole.zip", chunked(archive, 16384));
    serveObject(web(), "cut.zip", chunked(archive, 16384, static_cast<long long>(archive.size() * 3 / 5)));
    std::string file = dir + "temp.zip";

    ASSERT_EQ(webDownload("whole.zip", file.c_str()), 1);
    ArchiveHandle* whole = openArchive(file.c_str());
    EXPECT_NE(whole, nullptr);
    if (whole)
        closeArchive(whole);

    WebDownload download;
    if (webDownloadTo("cut.zip", file.c_str(), download)) {
        EXPECT_EQ(readFile(file).size(), archive.size() * 3 / 5);
        ArchiveHandle* cut = openArchive(file.c_str());
        EXPECT_EQ(cut, nullptr);
        if (cut)
            closeArchive(cut);
    } else {
        EXPECT_TRUE(download.cut);
        EXPECT_EQ(webFailure(), WebFailure::Cut);
        EXPECT_FALSE(fileExists(file.c_str()));
    }
}

// The time a request to a silent server took: the build's bound on silence
// and what a loaded machine adds, never the product's minute.
const DWORD silenceWaitLimitMs = 15000;

// A server that accepts and then stays silent ends the request by the
// fetcher's own time limit, the one the build chose. The session goes on
// working afterwards.
TEST_F(Fetcher, ServerThatStaysSilentMidBodyFailsTheDownload)
{
    WebObject stalled = object(binaryBody(300000));
    stalled.stallAfter = 150000;
    serveObject(web(), "stalled.zip", stalled);
    serveObject(web(), "next.zip", object("next"));
    std::string file = dir + "temp.zip";
    DWORD start = GetTickCount();
    EXPECT_EQ(webDownload("stalled.zip", file.c_str()), 0);
    EXPECT_LT(GetTickCount() - start, requestBounds.transferMs + silenceWaitLimitMs);
    EXPECT_FALSE(fileExists(file.c_str()));
    EXPECT_EQ(webDownload("next.zip", file.c_str()), 1);
    EXPECT_EQ(readFile(file), "next");
}

TEST_F(Fetcher, ServerThatNeverAnswersFailsTheRequest)
{
    WebObject silent = object("1.3.3\r\n");
    silent.silent = true;
    serveObject(web(), "version", silent);
    char buffer[webTextSize];
    DWORD start = GetTickCount();
    EXPECT_EQ(webReadText("version", buffer), 0);
    EXPECT_LT(GetTickCount() - start, requestBounds.transferMs + silenceWaitLimitMs);
    EXPECT_STREQ(buffer, "");
}

TEST_F(Fetcher, TargetThatCannotBeCreatedFailsWithoutReadingTheBody)
{
    // Slow enough that reading it would take seconds.
    WebObject slow = object(binaryBody(64 * 1024));
    slow.pieceSize = 1024;
    slow.pieceDelayMs = 50;
    serveObject(web(), "tool.zip", slow);

    std::string missingDir = dir + "no such dir\\temp.zip";
    std::string held = dir + "held.zip";
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    for (const std::string& file : {missingDir, held}) {
        DWORD start = GetTickCount();
        EXPECT_EQ(webDownload("tool.zip", file.c_str()), 0) << file;
        EXPECT_LT(GetTickCount() - start, 2000u) << file;
    }
    CloseHandle(holder);
    EXPECT_FALSE(isDirectory((dir + "no such dir").c_str()));
    EXPECT_EQ(readFile(held), "");  // the other holder's file is left alone
}

TEST_F(Fetcher, LastModifiedIsAskedWithHeadAndKeptAsSent)
{
    std::string longest(webTextSize - 1, 'x');
    std::string tooLong(webTextSize, 'x');
    struct Case {
        const char* path;
        std::string lastModified;
        int status;
        int headStatus;
        int result;
        const char* verbs;  // the requests the server saw, in order
    } cases[] = {
        {"a.zip", stamp, 200, 0, 1, "HEAD"},
        {"odd.zip", "Tuesday, 01-Jan-30 0:0:0 GMT+odd;text", 200, 0, 1, "HEAD"},
        {"longest.zip", longest, 200, 0, 1, "HEAD"},
        {"too-long.zip", tooLong, 200, 0, 0, "HEAD"},
        {"unstamped.zip", "", 200, 0, 0, "HEAD"},
        {"gone.zip", stamp, 404, 0, 0, "HEAD"},
        // Servers that refuse HEAD are asked once more with GET.
        {"no-head.zip", stamp, 200, 405, 1, "HEAD GET"},
        {"no-head-either.zip", stamp, 200, 501, 1, "HEAD GET"},
        {"no-head-gone.zip", stamp, 404, 405, 0, "HEAD GET"},
    };
    for (const Case& c : cases) {
        WebObject served = object("PK archive body", c.status);
        served.lastModified = c.lastModified;
        served.headStatus = c.headStatus;
        serveObject(web(), c.path, served);
    }
    for (const Case& c : cases) {
        size_t before = webServerRequests(web()).size();
        char buffer[webTextSize];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(webLastModified(c.path, buffer), c.result) << c.path;
        EXPECT_EQ(std::string(buffer), c.result ? c.lastModified : std::string()) << c.path;

        std::vector<WebRequest> requests = webServerRequests(web());
        std::string verbs;
        for (size_t i = before; i < requests.size(); ++i)
            verbs += (verbs.empty() ? "" : " ") + requests[i].method;
        EXPECT_EQ(verbs, c.verbs) << c.path;
    }
    EXPECT_EQ(webServerConnections(web()), 1);
}

TEST_F(Fetcher, StampsOfManyArchivesMoveNoBodyOnOneConnection)
{
    // What an update pass with nothing to do costs: one request per tool.
    WebObject archive = object(binaryBody(5 * 1024 * 1024));
    archive.lastModified = stamp;
    for (int i = 0; i < 15; ++i)
        serveObject(web(), "tool" + std::to_string(i) + ".zip", archive);
    for (int i = 0; i < 15; ++i) {
        char buffer[webTextSize];
        std::string path = "tool" + std::to_string(i) + ".zip";
        EXPECT_EQ(webLastModified(path.c_str(), buffer), 1) << path;
        EXPECT_STREQ(buffer, stamp);
    }
    EXPECT_EQ(webServerRequests(web()).size(), 15u);
    EXPECT_EQ(webServerBodyBytes(web()), 0);
    EXPECT_EQ(webServerConnections(web()), 1);
}

TEST_F(Fetcher, ReadsTheBeginningOfASmallText)
{
    std::string long600 = binaryBody(600);
    long600[3] = 'a';  // no terminator inside the first 511 bytes
    for (char& c : long600)
        if (c == '\0')
            c = 'z';
    WebObject slow = object("1.3.3\r\n");
    slow.pieceSize = 2;
    slow.pieceDelayMs = 40;
    WebObject cut = object("1.3.3\r\n");
    cut.breakAfter = 3;
    struct Case {
        const char* path;
        WebObject served;
        int result;
        std::string text;
    } cases[] = {
        {"version", object("1.3.3\r\n"), 1, "1.3.3\r\n"},
        {"long.txt", object(long600), 1, long600.substr(0, webTextSize - 1)},
        {"empty", object(""), 1, ""},
        // Arrives in pieces and is read whole (Wine's WinINet already waits
        // for the full count; Windows may hand back each piece on its own).
        {"slow", slow, 1, "1.3.3\r\n"},
        {"cut", cut, 0, ""},             // "1.3" is not the version
        {"missing", object("<html>Not here</html>", 404), 0, ""},
    };
    for (const Case& c : cases)
        serveObject(web(), c.path, c.served);
    for (const Case& c : cases) {
        char buffer[webTextSize];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(webReadText(c.path, buffer), c.result) << c.path;
        EXPECT_EQ(std::string(buffer), c.text) << c.path;
    }
}

TEST_F(Fetcher, BoundedDownloadRefusesALongerBodyAndLeavesNoFile)
{
    const long long limit = 3 * 102400 + 5;
    struct Case {
        const char* path;
        long long size;
        long long maxBytes;
        int result;
    } cases[] = {
        {"exact", limit, limit, 1},
        {"one-more", limit + 1, limit, 0},
        {"far-more", 8 * limit, limit, 0},
        {"empty", 0, 0, 1},
        {"byte-over-nothing", 1, 0, 0},
        {"unbounded", limit + 1, -1, 1},
    };
    for (const Case& c : cases)
        serveObject(web(), c.path, object(binaryBody(static_cast<size_t>(c.size))));
    for (const Case& c : cases) {
        std::string file = dir + "bounded.bin";
        EXPECT_EQ(webDownload(c.path, file.c_str(), c.maxBytes), c.result) << c.path;
        EXPECT_EQ(fileExists(file.c_str()) != 0, c.result == 1) << c.path;
        if (c.result) {
            EXPECT_EQ(readFile(file).size(), static_cast<size_t>(c.size)) << c.path;
        }
    }
}

// A body without a declared length may still not fill the disk: the cap ends
// it, and nothing stays. A declared length the volume has no room for fails
// before the file is created, whatever stood there before.
TEST_F(Fetcher, EndlessBodyStopsAtTheCapAndAnOversizedOneBeforeItStarts)
{
    WebObject endless = object(binaryBody(64 * 1024));
    endless.endless = true;
    serveObject(web(), "endless.zip", endless);
    WebObject huge = object("PK");
    huge.declaredLength = 1LL << 60;
    serveObject(web(), "huge.zip", huge);

    const long long cap = 3 * 1024 * 1024;
    std::string file = dir + "temp.zip";
    EXPECT_EQ(webDownload("endless.zip", file.c_str(), cap), 0);
    EXPECT_FALSE(fileExists(file.c_str()));
    EXPECT_GT(webServerBodyBytes(web()), cap);  // it was the cap that ended it

    writeFile(file, "earlier");
    EXPECT_EQ(webDownload("huge.zip", file.c_str()), 0);
    EXPECT_EQ(readFile(file), "earlier");
}

// The deadline: nothing is owed during the grace, then the floor rate for the
// time since, so a request moving data at the floor or above runs as long as
// it needs.
TEST(FetcherDeadline, GraceThenFloorRate)
{
    const unsigned long long grace = requestBounds.graceMs;
    const long long perSecond = static_cast<long long>(requestBounds.floorBytesPerSecond);
    struct Case {
        unsigned long long elapsedMs;
        long long bytes;
        int past;
    } cases[] = {
        {0, 0, 0},
        {grace, 0, 0},
        {grace + 1000, 0, 1},
        {grace + 1000, perSecond - 1, 1},
        {grace + 1000, perSecond, 0},
        {grace + 3600 * 1000ULL, 3600 * perSecond, 0},
        {grace + 3600 * 1000ULL, 3600 * perSecond - 1, 1},
        {grace + 30 * 24 * 3600 * 1000ULL, 1LL << 40, 0},  // a long but living download
    };
    for (const Case& c : cases)
        EXPECT_EQ(pastRequestDeadline(c.elapsedMs, c.bytes), c.past) << c.elapsedMs << " ms, " << c.bytes;
    EXPECT_GE(requestBounds.floorBytesPerSecond, 1ul);
}

// A server that keeps a download alive with a byte now and then is given up
// once the request is past its deadline (the tests' build has a short grace),
// long before its body would end; the next request works.
TEST_F(Fetcher, DrippingServerIsEndedByTheDeadline)
{
    WebObject dripping = object(std::string(400, 'x'));
    dripping.pieceSize = 1;
    dripping.pieceDelayMs = 250;  // the whole body would take 100 s, each request ends after ~5
    serveObject(web(), "drip.zip", dripping);
    serveObject(web(), "version", object("1.3.3"));
    std::string file = dir + "temp.zip";
    EXPECT_EQ(webDownload("drip.zip", file.c_str()), 0);
    EXPECT_FALSE(fileExists(file.c_str()));
    EXPECT_LT(webServerBodyBytes(web()), 200);

    char buffer[webTextSize];
    EXPECT_EQ(webReadText("drip.zip", buffer), 0);
    EXPECT_EQ(webReadText("version", buffer), 1);
    EXPECT_STREQ(buffer, "1.3.3");
}

TEST_F(Fetcher, ReadsTheBeginningOfASmallBodyWithItsLength)
{
    const std::string signature = binaryBody(64);  // zero bytes inside
    struct Case {
        const char* path;
        WebObject served;
        int result;
        std::string bytes;
    } cases[] = {
        {"sig", object(signature), 1, signature},
        {"short", object(signature.substr(0, 63)), 1, signature.substr(0, 63)},
        {"long", object(binaryBody(600)), 1, binaryBody(100)},  // cut at the capacity
        {"empty", object(""), 1, ""},
        {"missing", object(signature, 404), 0, ""},
    };
    for (const Case& c : cases)
        serveObject(web(), c.path, c.served);
    for (const Case& c : cases) {
        char buffer[100];
        unsigned long length = 12345;
        EXPECT_EQ(webReadBytes(c.path, buffer, sizeof buffer, &length), c.result) << c.path;
        EXPECT_EQ(std::string(buffer, length), c.bytes) << c.path;
    }
}

TEST(FetcherSession, RequestsFailWithoutASessionOrAServer)
{
    char buffer[webTextSize];
    std::string dir = makeScratchDir("web");
    std::string file = dir + "temp.zip";
    // No session open.
    EXPECT_EQ(webClose(), 0);
    EXPECT_EQ(webDownload("a.zip", file.c_str()), 0);
    EXPECT_EQ(webLastModified("a.zip", buffer), 0);
    EXPECT_EQ(webReadText("version", buffer), 0);

    // A session whose server has gone away.
    std::string host;
    {
        WebServerPtr server = startWebServer();
        ASSERT_TRUE(server);
        host = webServerHost(server.get());
        serveObject(server.get(), "version", object("1.3.3\r\n"));
        ASSERT_EQ(webOpen(host.c_str()), 1);
        EXPECT_EQ(webReadText("version", buffer), 1);
    }
    EXPECT_EQ(webDownload("version", file.c_str()), 0);
    EXPECT_FALSE(fileExists(file.c_str()));
    EXPECT_EQ(webLastModified("version", buffer), 0);
    EXPECT_EQ(webReadText("version", buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(webClose(), 1);
    EXPECT_EQ(webClose(), 0);
    removeScratch(dir);
}

TEST_F(Fetcher, RedirectsAreFollowedAFewStepsOnTheSameHostOnly)
{
    std::string host = webServerHost(web());
    auto redirect = [](const std::string& location) {
        WebObject moved = object("<html>moved</html>", 302);
        moved.extraHeaders = "Location: " + location + "\r\n";
        return moved;
    };
    WebObject target = object("the object");
    target.lastModified = stamp;
    serveObject(web(), "real.txt", target);
    serveObject(web(), "hop1", redirect("/hop2"));
    serveObject(web(), "hop2", redirect("http://" + host + "/real.txt"));
    serveObject(web(), "loop", redirect("/loop"));
    serveObject(web(), "elsewhere", redirect("http://127.0.0.1/real.txt"));
    serveObject(web(), "portNamed", redirect("HTTP://" + host + ":80/real.txt"));
    serveObject(web(), "otherPort", redirect("http://" + host + ":8080/real.txt"));
    serveObject(web(), "otherScheme", redirect("https://" + host + "/real.txt"));
    serveObject(web(), "withLogin", redirect("http://user@" + host + "/real.txt"));
    for (int i = 0; i < 6; ++i)
        serveObject(web(), "chain" + std::to_string(i), redirect(i < 5 ? "/chain" + std::to_string(i + 1) : "/real.txt"));

    struct {
        const char* object;
        bool arrives;
    } const cases[] = {
        {"hop1", true},          // two steps on this host, by path and by full address
        {"portNamed", true},     // the connected port written out, the scheme in capitals
        {"loop", false},         // ends after a few steps instead of never
        {"elsewhere", false},    // another host is not this connection's
        {"otherPort", false},    // nor another port of it
        {"otherScheme", false},  // nor another scheme: a pass never changes how it is carried
        {"withLogin", false},    // nor a host written with a login in front
        {"chain0", false},       // six steps are more than are followed
    };
    for (const auto& c : cases) {
        std::string file = dir + c.object + ".out";
        char text[webTextSize];
        char modified[webTextSize];
        EXPECT_EQ(webDownload(c.object, file.c_str()), c.arrives ? 1 : 0) << c.object;
        EXPECT_EQ(readFile(file), c.arrives ? "the object" : "") << c.object;
        EXPECT_EQ(webReadText(c.object, text), c.arrives ? 1 : 0) << c.object;
        EXPECT_EQ(webLastModified(c.object, modified), c.arrives ? 1 : 0) << c.object;
        EXPECT_EQ(std::string(modified), c.arrives ? stamp : "") << c.object;
        // A refused redirect is named, so the log can say why.
        EXPECT_EQ(webFailure(), c.arrives ? WebFailure::None : WebFailure::Redirect) << c.object;
    }
    int loops = 0;
    for (const WebRequest& request : webServerRequests(web()))
        loops += request.path == "/loop";
    EXPECT_EQ(loops, 3 * 6);  // each of the three requests: the first and five more
}

}  // namespace

namespace {

// What a download told its caller, and when to stop it.
struct ProgressSeen {
    std::vector<long long> received;
    std::vector<long long> lengths;
    std::vector<ULONGLONG> times;
    long long stopAfter = -1;  // >= 0: asks to stop once this much arrived
    ULONGLONG stopAt = 0;      // not 0: asks to stop from this tick on
};

int recordProgress(void* context, long long received, long long length)
{
    ProgressSeen& seen = *static_cast<ProgressSeen*>(context);
    seen.received.push_back(received);
    seen.lengths.push_back(length);
    seen.times.push_back(GetTickCount64());
    if (seen.stopAt && seen.times.back() >= seen.stopAt)
        return 0;
    return seen.stopAfter < 0 || received < seen.stopAfter;
}

}  // namespace

// A slow body is reported from its start to its end, no more than ten times a
// second; a caller's stop ends the download at once and leaves no file, also
// while the server is silent in the middle of the body (within about two
// progress intervals, not at the bound on silence), and the session goes on
// working.
TEST_F(Fetcher, ProgressIsToldAtItsPaceAndAStopLeavesNoFile)
{
    const std::string body = binaryBody(48 * 1024);
    WebObject slow = object(body);
    slow.pieceSize = 1024;
    slow.pieceDelayMs = 25;  // about 1.2 s for the whole body
    serveObject(web(), "slow.zip", slow);
    std::string file = dir + "temp.zip";

    ProgressSeen whole;
    WebDownload download;
    download.progress = &recordProgress;
    download.progressContext = &whole;
    ASSERT_EQ(webDownloadTo("slow.zip", file.c_str(), download), 1);
    EXPECT_EQ(readFile(file), body);
    ASSERT_GE(whole.received.size(), 3u);
    EXPECT_EQ(whole.received.front(), 0);
    EXPECT_EQ(whole.received.back(), static_cast<long long>(body.size()));
    EXPECT_LE(whole.received.size(), 20u);
    for (size_t i = 0; i < whole.received.size(); ++i) {
        EXPECT_EQ(whole.lengths[i], static_cast<long long>(body.size()));
        if (i > 0) {
            EXPECT_GE(whole.received[i], whole.received[i - 1]);
        }
        if (i > 0 && i + 1 < whole.received.size()) {
            EXPECT_GE(whole.times[i] - whole.times[i - 1], static_cast<ULONGLONG>(webProgressIntervalMs) - 16);
        }
    }

    ProgressSeen stopped;
    stopped.stopAfter = 8 * 1024;
    download.progressContext = &stopped;
    ASSERT_EQ(webDownloadTo("slow.zip", file.c_str(), download), 0);
    EXPECT_EQ(webFailure(), WebFailure::Cancelled);
    EXPECT_FALSE(fileExists(file.c_str()));
    ASSERT_FALSE(stopped.received.empty());
    EXPECT_GE(stopped.received.back(), stopped.stopAfter);
    EXPECT_LT(stopped.received.back(), static_cast<long long>(body.size()));

    WebObject stalled = object(binaryBody(300000));
    stalled.stallAfter = 150000;
    serveObject(web(), "stalled.zip", stalled);
    ProgressSeen waiting;
    waiting.stopAt = GetTickCount64() + 500;
    download.progressContext = &waiting;
    EXPECT_EQ(webDownloadTo("stalled.zip", file.c_str(), download), 0);
    ULONGLONG late = GetTickCount64() - waiting.stopAt;
    EXPECT_EQ(webFailure(), WebFailure::Cancelled);
    EXPECT_LT(late, 200u);
    EXPECT_FALSE(fileExists(file.c_str()));

    serveObject(web(), "next.zip", object("next"));
    EXPECT_EQ(webDownload("next.zip", file.c_str()), 1);
    EXPECT_EQ(readFile(file), "next");
}
