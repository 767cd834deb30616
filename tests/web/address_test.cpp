// Host values as catalogues and builds write them, and the addresses made of them.
#include <gtest/gtest.h>

#include <string>

#include "web/address.h"

// Without a scheme a host is plain HTTP. The scheme sets the default port, 80 or 443, and a
// written port replaces it. Schemes match in either case, while the name keeps the case it was
// written in.
TEST(WebHost, ReadsSchemeNameAndPort)
{
    struct {
        const char* text;
        bool valid;
        const char* name;
        unsigned short port;
        bool secure;
    } const cases[] = {
        {"download.example.test", true, "download.example.test", 80, false},  // as catalogues always were
        {"http://download.example.test", true, "download.example.test", 80, false},
        {"https://download.example.test", true, "download.example.test", 443, true},
        {"HTTPS://Download.Example.Test:8443", true, "Download.Example.Test", 8443, true},
        {"http://127.0.0.9:8080", true, "127.0.0.9", 8080, false},
        {"https://h:65535", true, "h", 65535, true},
        {"https://", false, "", 0, false},
        {"", false, "", 0, false},
        {"https://host/", true, "host", 443, true},      // the root, as addresses are copied
        {"http://host:81/", true, "host", 81, false},
        {"https://host//", false, "", 0, false},         // a host value has no path
        {"https://host/tools", false, "", 0, false},
        {"https://host:", false, "", 0, false},
        {"https://host:0", false, "", 0, false},
        {"https://host:65536", false, "", 0, false},
        {"https://host:99999999999", false, "", 0, false},  // no wrap into a valid port
        {"https://host:44x", false, "", 0, false},
        {"https://:443", false, "", 0, false},
    };
    for (const auto& c : cases) {
        // A fresh, zeroed host for each row, so no field left from an earlier row can satisfy a
        // check.
        WebHost host{};
        ASSERT_EQ(parseWebHost(c.text, host), c.valid ? 1 : 0) << c.text;
        // For refused values only the result is checked; the empty name and zero port in those
        // rows are fillers, not what the parser must leave behind.
        if (!c.valid)
            continue;
        EXPECT_STREQ(host.name, c.name) << c.text;
        EXPECT_EQ(host.port, c.port) << c.text;
        EXPECT_EQ(host.secure, c.secure) << c.text;
    }
    WebHost host{};
    EXPECT_EQ(parseWebHost(nullptr, host), 0);
    // A name of 300 characters is refused outright, not shortened to some other host.
    EXPECT_EQ(parseWebHost(("https://" + std::string(300, 'h')).c_str(), host), 0);
}

TEST(WebHost, AddressesTakeTheHostsScheme)
{
    struct {
        const char* host;
        const char* path;
        const char* address;
    } const cases[] = {
        {"www.example.test", "/Pellido", "http://www.example.test/Pellido"},
        {"http://www.example.test", "/Pellido/help.html", "http://www.example.test/Pellido/help.html"},
        {"https://www.example.test", "/Pellido", "https://www.example.test/Pellido"},
        {"https://www.example.test:8443", "", "https://www.example.test:8443"},
        {"Https://h", "/x", "Https://h/x"},
        {"https://h/", "/Pellido", "https://h/Pellido"},
        {"https://h/", "", "https://h/"},
    };
    for (const auto& c : cases) {
        char address[64];
        ASSERT_EQ(webAddress(address, c.host, c.path), 1) << c.host;
        EXPECT_STREQ(address, c.address) << c.host;
    }
    char small[16];
    // The host alone is 24 characters, too long for 16 bytes. Unlike copyText, which keeps the
    // part that fits, this leaves the buffer empty, so no half address can be used.
    EXPECT_EQ(webAddress(small, "https://www.example.test", "/Pellido"), 0);
    EXPECT_STREQ(small, "");
}
