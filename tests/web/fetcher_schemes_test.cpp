// The fetcher's download over TLS as over plain HTTP: a body read whole with
// its progress and digest, a stop while the server is silent seen within about
// two progress intervals, the deadline against a dripping server, the cap, and
// a body cut short of its length, each leaving no file. A table of the two
// schemes, so the HTTPS row runs every check of the plain one; scenario cases,
// because the TLS front and the test authority live in the case's own profile.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "program/identity.h"
#include "support/scratch.h"
#include "support/tls_front.h"
#include "support/web_server.h"
#include "util/files.h"
#include "util/sha256.h"
#include "web/fetcher.h"

namespace {

enum class Scheme { Http, Https };

void PrintTo(Scheme scheme, std::ostream* out) { *out << (scheme == Scheme::Https ? "Https" : "Http"); }

std::string bodyOf(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
    return body;
}

struct StopLater {
    ULONGLONG stopAt = 0;  // not 0: asks to stop from this tick on
    int calls = 0;
};

int stopLater(void* context, long long, long long)
{
    StopLater& stop = *static_cast<StopLater*>(context);
    ++stop.calls;
    return !stop.stopAt || GetTickCount64() < stop.stopAt;
}

}  // namespace

class FetcherSchemes : public ::testing::TestWithParam<Scheme> {
protected:
    void SetUp() override
    {
        server = startWebServer();
        ASSERT_TRUE(server);
        std::string host = webServerHost(server.get());
        if (GetParam() == Scheme::Https) {
            ASSERT_TRUE(makeTlsCertificates(host));
            ASSERT_TRUE(trustTestAuthority());
            front = startTlsFront(host, "good");
            ASSERT_TRUE(front);
        }
        ASSERT_EQ(webOpen(((GetParam() == Scheme::Https ? "https://" : "http://") + host).c_str()), 1);
        dir = makeScratchDir("web");
    }
    void TearDown() override
    {
        webClose();
        front.reset();
        server.reset();
        removeScratch(dir);
    }

    WebServerPtr server{nullptr, &stopWebServer};
    TlsFrontPtr front{nullptr, &stopTlsFront};
    std::string dir;
};

TEST_P(FetcherSchemes, DownloadsWholeBodiesStopsAtOnceAndLeavesNothingOfAFailedOne)
{
    const std::string body = bodyOf(3 * 1024 * 1024 + 17);
    WebObject whole;
    whole.body = body;
    serveObject(server.get(), "whole.zip", whole);
    WebObject cut = whole;
    cut.breakAfter = 1024 * 1024;
    serveObject(server.get(), "cut.zip", cut);
    WebObject stalled = whole;
    stalled.stallAfter = 300000;
    serveObject(server.get(), "stalled.zip", stalled);
    WebObject dripping;
    dripping.body = std::string(400, 'x');
    dripping.pieceSize = 1;
    dripping.pieceDelayMs = 250;  // the whole body would take 100 s
    serveObject(server.get(), "drip.zip", dripping);
    std::string file = dir + "temp.zip";

    WebDownload download;
    download.hash = true;
    StopLater never;
    download.progress = &stopLater;
    download.progressContext = &never;
    ASSERT_EQ(webDownloadTo("whole.zip", file.c_str(), download), 1);
    EXPECT_EQ(readFile(file), body);
    EXPECT_EQ(download.received, static_cast<long long>(body.size()));
    unsigned char digest[sha256Size];
    ASSERT_EQ(sha256File(file.c_str(), digest), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), sha256Size),
              std::string(reinterpret_cast<char*>(download.sha256), sha256Size));
    EXPECT_GE(never.calls, 2);

    struct Case {
        const char* path;
        long long maxBytes;
        ULONGLONG stopAfterMs;  // not 0: the caller asks to stop this long after the start
        WebFailure failure;
    } cases[] = {
        {"cut.zip", -1, 0, WebFailure::Cut},
        {"whole.zip", 2 * 1024 * 1024, 0, WebFailure::TooLarge},
        {"stalled.zip", -1, 500, WebFailure::Cancelled},
        {"drip.zip", -1, 0, WebFailure::Unreachable},  // given up at the deadline
    };
    for (const Case& c : cases) {
        writeFile(file, "stale");
        StopLater stop;
        ULONGLONG start = GetTickCount64();
        stop.stopAt = c.stopAfterMs ? start + c.stopAfterMs : 0;
        download.maxBytes = c.maxBytes;
        download.progressContext = &stop;
        EXPECT_EQ(webDownloadTo(c.path, file.c_str(), download), 0) << c.path;
        ULONGLONG end = GetTickCount64();
        EXPECT_EQ(webFailure(), c.failure) << c.path;
        EXPECT_FALSE(fileExists(file.c_str())) << c.path;
        EXPECT_EQ(download.cut, c.failure == WebFailure::Cut) << c.path;
        if (c.stopAfterMs) {
            EXPECT_LT(end - stop.stopAt, 200u) << c.path;
        }
        if (c.failure == WebFailure::Unreachable) {
            EXPECT_LT(end - start, requestBounds.graceMs + 5000ULL) << c.path;
        }
    }

    // The session goes on working after all of that.
    download.maxBytes = -1;
    download.progressContext = &never;
    EXPECT_EQ(webDownloadTo("whole.zip", file.c_str(), download), 1);
    EXPECT_EQ(readFile(file), body);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FetcherSchemes, ::testing::Values(Scheme::Http, Scheme::Https),
                         [](const ::testing::TestParamInfo<Scheme>& param) {
                             return param.param == Scheme::Https ? "Https" : "Http";
                         });
