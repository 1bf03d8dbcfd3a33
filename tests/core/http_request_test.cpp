/*
 * Unit tests for the HTTP request helpers. They cover ParseRequest on the request line, URL pieces
 * and headers, and the query and percent-decoding rules. They also cover the header block scanner
 * fed one byte at a time with its size bound, the streaming reader with Content-Length bodies, and
 * whole-token matching in header values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/net/HttpRequest.h"

namespace {

TEST(ParseRequest, RequestLineUrlQueryFragmentAndHeaders) {
    HttpRequest r;
    ParseRequest(
        "GET /WebScan/Test?a=1&b=x%20y#top HTTP/1.1\r\nHost: 127.0.0.1:18999\r\n"
        "content-length: 5\r\nNoColon\r\n\r\n",
        &r);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/WebScan/Test");
    // The %20 in a query value is decoded to a space.
    EXPECT_EQ(r.query, (HttpPairs{{"a", "1"}, {"b", "x y"}}));
    EXPECT_EQ(r.fragment, "top");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(GetHeader(r.headers, "Host"), "127.0.0.1:18999");
    EXPECT_EQ(GetHeader(r.headers, "Content-Length"), "");  // exact lookup is case-sensitive
    EXPECT_EQ(GetHeaderNoCase(r.headers, "Content-Length"), "5");
    // A header line without a colon still counts as present, with an empty value.
    EXPECT_TRUE(HasHeaderNoCase(r.headers, "NoColon"));
    EXPECT_EQ(GetHeader(r.headers, "NoColon"), "");
}

TEST(ParseRequest, ShortRequestLinesAndEmptyText) {
    HttpRequest r;
    ParseRequest("GET *", &r);
    EXPECT_EQ(r.method, "GET");
    // A URL without a leading slash leaves the path empty, and a missing version stays empty.
    EXPECT_EQ(r.path, "");  // no '/' in the URL
    EXPECT_EQ(r.version, "");
    // The same request object is reused, so the second parse must clear the earlier method and
    // headers.
    ParseRequest("\r\n\r\n", &r);
    EXPECT_EQ(r.method, "");
    EXPECT_TRUE(r.headers.empty());
}

TEST(UrlPieces, QueryAndDecodingRules) {
    // Empty pieces between "&&" are skipped, a key without '=' gets "", and only the first '='
    // splits.
    EXPECT_EQ(ParseQuery("a=1&&b=2"), (HttpPairs{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(ParseQuery("c"), (HttpPairs{{"c", ""}}));
    EXPECT_EQ(ParseQuery("d=x=y"), (HttpPairs{{"d", "x=y"}}));
    // A truncated or malformed escape, or an escaped NUL, empties the whole result, while '+'
    // stays literal.
    const std::pair<const char*, const char*> decode[] = {
        {"a%41b", "aAb"}, {"%e6%89%ab", "扫"}, {"a+b", "a+b"}, {"ab%4", ""},
        {"ab%", ""},      {"%4g", ""},         {"%00", ""},
    };
    for (auto [in, out] : decode) EXPECT_EQ(UrlDecode(in), out) << in;
    std::string path, fragment;
    HttpPairs query;
    // A path that fails to decode is emptied, while the query and fragment still parse.
    SplitUrl("/a%zz?x=1#f", &path, &query, &fragment);
    EXPECT_EQ(path, "");
    EXPECT_EQ(query, (HttpPairs{{"x", "1"}}));
    EXPECT_EQ(fragment, "f");
}

TEST(HeaderBlockScanner, OneByteAtATimeAndBound) {
    HeaderBlockScanner s;
    // The lone '\r' inside a value does not end the block; only the final blank line completes it,
    // on the last byte.
    std::string text = "GET / HTTP/1.1\r\nA: \r\r\n\r\n";
    for (size_t i = 0; i < text.size(); ++i) {
        auto step = s.Feed(static_cast<uint8_t>(text[i]));
        EXPECT_EQ(step == HeaderBlockScanner::Step::Complete, i + 1 == text.size()) << i;
    }
    EXPECT_EQ(s.block(), text);
    s.Reset();
    HeaderBlockScanner::Step step = HeaderBlockScanner::Step::More;
    // At most kMaxHeaderBlock + 1 bytes without a blank line must end in TooLarge.
    for (size_t i = 0; i <= kMaxHeaderBlock && step == HeaderBlockScanner::Step::More; ++i)
        step = s.Feed('x');
    EXPECT_EQ(step, HeaderBlockScanner::Step::TooLarge);
}

TEST(HttpRequestReader, RequestsWithBodiesInOneReceiveAndSplitOverMany) {
    std::vector<std::pair<std::string, std::string>> seen;
    HttpRequestReader reader(1024, [&](HttpRequest& r, std::vector<uint8_t>& body) {
        seen.emplace_back(r.path, std::string(body.begin(), body.end()));
    });
    // Two requests arrive in one receive, and a negative Content-Length is read as no body, so
    // /two gets "".
    std::string two =
        "POST /one HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /two HTTP/1.1\r\n"
        "Content-Length: -4\r\n\r\n";
    ASSERT_TRUE(reader.Feed(reinterpret_cast<const uint8_t*>(two.data()), two.size()));
    // A lowercase name and extra blanks after the colon still give a length of 2, even fed byte by
    // byte.
    std::string split = "POST /three HTTP/1.1\r\ncontent-length:  2\r\n\r\nxy";
    for (char c : split) ASSERT_TRUE(reader.Feed(reinterpret_cast<const uint8_t*>(&c), 1));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"/one", "abc"}, {"/two", ""}, {"/three", "xy"}}));

    std::string big = "POST /big HTTP/1.1\r\nContent-Length: 1025\r\n\r\n";
    // A declared body of 1025 bytes is over the reader's 1024 limit, so Feed fails.
    EXPECT_FALSE(reader.Feed(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
}

TEST(HttpRequest, HeaderTokensIgnoreCaseAndBlanks) {
    HttpRequest r;
    ParseRequest(
        "GET / HTTP/1.1\r\nconnection: keep-alive,  Upgrade\r\nConnection: close\r\n"
        "X: Upgraded\r\n\r\n",
        &r);
    EXPECT_TRUE(HeaderHasToken(r.headers, "Connection", "upgrade"));
    EXPECT_TRUE(HeaderHasToken(r.headers, "CONNECTION", "keep-alive"));
    // Only the first Connection header is searched, so "close" in the second is not found.
    EXPECT_FALSE(HeaderHasToken(r.headers, "Connection", "close"));  // first header only
    EXPECT_FALSE(HeaderHasToken(r.headers, "X", "upgrade"));         // whole tokens
    EXPECT_FALSE(HeaderHasToken(r.headers, "Upgrade", "websocket"));
}

}  // namespace
