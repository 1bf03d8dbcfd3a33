/*
 * Checks the request policy: which Origin values OriginAllowed accepts against an empty or
 * configured list, which Host values HostAllowed accepts, and how CheckRequest combines both for a
 * parsed request. An empty list stands for the loopback defaults. A configured list is
 * space-separated and compared exactly, and the tests rely on "*" and the word "loopback" as its
 * special entries.
 */
#include <gtest/gtest.h>

#include "core/net/RequestPolicy.h"

namespace {

TEST(RequestPolicy, DefaultOriginsAreTheLoopbackOnes) {
    // Scheme and host match without regard to case, and an IPv6 loopback host is written in
    // brackets.
    for (const char* ok : {"http://localhost", "http://localhost:8080", "https://127.0.0.1:3000",
                           "http://[::1]:80", "HTTP://LOCALHOST"})
        EXPECT_TRUE(OriginAllowed(ok, "")) << ok;
    // These are refused: hosts that only start or end with a loopback name, ports 0 and 99999
    // outside 1..65535, a ws scheme, the short form 127.1, and a loopback name placed in the path.
    for (const char* bad :
         {"null", "http://evil.example", "http://localhost.evil.example", "http://127.0.0.1.nip.io",
          "file://", "http://localhost:0", "http://localhost:99999", "ws://localhost",
          "http://evil.example/http://localhost", "http://127.1", "http://localhost6"})
        EXPECT_FALSE(OriginAllowed(bad, "")) << bad;
}

TEST(RequestPolicy, ConfiguredOriginsCompareExactly) {
    const char* list = "https://app.example.com http://localhost:8080 null";
    EXPECT_TRUE(OriginAllowed("https://app.example.com", list));
    EXPECT_TRUE(OriginAllowed("null", list));
    EXPECT_FALSE(OriginAllowed("https://app.example.com.evil", list));
    EXPECT_FALSE(OriginAllowed("http://localhost:8081", list));
    EXPECT_FALSE(OriginAllowed("https://example.com", list));
    EXPECT_TRUE(OriginAllowed("http://anything", "*"));
}

TEST(RequestPolicy, LoopbackWordAddsTheDefaultOriginsToAList) {
    const char* list = "loopback https://app.example.com";
    for (const char* ok : {"https://app.example.com", "http://localhost:5173", "http://127.0.0.1",
                           "https://[::1]:8443"})
        EXPECT_TRUE(OriginAllowed(ok, list)) << ok;
    // The word itself is not an origin, and adding the defaults does not let in "null" or a listed
    // origin with another port.
    for (const char* bad :
         {"loopback", "null", "http://localhost.evil.example", "https://app.example.com:1"})
        EXPECT_FALSE(OriginAllowed(bad, list)) << bad;
}

TEST(RequestPolicy, HostNamesAreParsedStrictly) {
    for (const char* ok : {"localhost", "localhost:38999", "127.0.0.1:38999", "[::1]:38999"})
        EXPECT_TRUE(HostAllowed(ok, "")) << ok;
    for (const char* bad : {"evil.example", "localhost6", "0x7f.0.0.1", "127.1", "017700000001",
                            "127.0.0.1:", "127.0.0.1:x", "localhost:38999:1", "[::1", ""})
        EXPECT_FALSE(HostAllowed(bad, "")) << bad;
    // A configured host without a port matches any port, while one with a port needs that exact
    // port.
    EXPECT_TRUE(HostAllowed("scan.lan:38999", "scan.lan"));
    EXPECT_TRUE(HostAllowed("scan.lan:1", "scan.lan:1"));
    EXPECT_FALSE(HostAllowed("scan.lan:2", "scan.lan:1"));
}

TEST(RequestPolicy, MissingOriginIsAllowedAndBadHostRefused) {
    ConnectSettings settings;
    HttpRequest r;
    ParseRequest("GET / HTTP/1.1\r\nHost: 127.0.0.1:38999\r\n\r\n", &r);
    // No Origin header with a loopback Host yields the empty string, meaning accepted; any
    // non-empty result is a refusal.
    EXPECT_EQ(CheckRequest(r, settings), "");
    ParseRequest("GET / HTTP/1.1\r\nHost: rebind.example:38999\r\n\r\n", &r);
    EXPECT_NE(CheckRequest(r, settings), "");
    // With default settings the origin "null" is refused, although a list naming it accepts it.
    ParseRequest("GET / HTTP/1.1\r\nHost: localhost\r\nOrigin: null\r\n\r\n", &r);
    EXPECT_NE(CheckRequest(r, settings), "");
}

}  // namespace
