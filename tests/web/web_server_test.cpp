// The tests' web server keeps the promise later tests build on: servers of one
// run never share an address, and a taken fixed address is refused.
#include <gtest/gtest.h>

#include "support/web_server.h"
#include "web/fetcher.h"

TEST(WebServer, ServersSideBySideGetAddressesOfTheirOwn)
{
    WebServerPtr first = startWebServer();
    WebServerPtr second = startWebServer();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_STRNE(webServerHost(first.get()), webServerHost(second.get()));
    EXPECT_FALSE(startWebServer(webServerHost(first.get())));

    WebObject one, two;
    one.body = "first";
    two.body = "second";
    serveObject(first.get(), "who", one);
    serveObject(second.get(), "/who", two);
    for (WebServer* server : {first.get(), second.get()}) {
        char text[webTextSize];
        ASSERT_EQ(webOpen(webServerHost(server)), 1);
        EXPECT_EQ(webReadText("who", text), 1);
        EXPECT_STREQ(text, server == first.get() ? "first" : "second");
        webClose();
        EXPECT_EQ(webServerRequests(server).size(), 1u);
    }
}
