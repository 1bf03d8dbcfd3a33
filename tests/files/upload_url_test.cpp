/*
 * Checks how upload URLs are built with libcurl's URL API: MakeHttpUrl from host, port and path,
 * MakeFtpUrl from a remote file name, and ParseHttpUrl from configured text. It also checks
 * IsSingleLine for credentials. Text renders each result as its full URL, or as "(refused)" when
 * no handle came back.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/upload/UploadUrl.h"

namespace upload {
namespace {

std::string Text(const CurlUrlPtr& url) {
    // An empty handle means the builder refused its input. The text from curl_url_get is copied
    // and then released with curl_free.
    if (!url) return "(refused)";
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return "(no url)";
    std::string out = text;
    curl_free(text);
    return out;
}

struct HttpCase {
    const char* host;
    int port;
    const char* path;
    const char* url;
};

// Hosts that would move the authority or the scheme if pasted into a URL are
// refused; paths are URL text whose unsafe bytes get escaped.
TEST(UploadUrl, HttpUrlFromParts) {
    // Unsafe path bytes are escaped as lowercase hex and existing escapes such as %20 stay, while
    // a '%' not followed by two hex digits becomes %25. A missing leading slash is added. A host
    // carrying userinfo, a path, a port, a fragment, a query or a line break is refused, as is an
    // empty host or a port outside 1..65535.
    const HttpCase cases[] = {
        {"127.0.0.1", 8080, "/upload.cgi", "http://127.0.0.1:8080/upload.cgi"},
        {"example.com", 80, "/up.cgi?token=a%20b&x=1",
         "http://example.com:80/up.cgi?token=a%20b&x=1"},
        {"example.com", 80, "/a b#c/中", "http://example.com:80/a%20b%23c/%e4%b8%ad"},
        {"example.com", 80, "/100%/%zz", "http://example.com:80/100%25/%25zz"},
        {"example.com", 80, "/q?a b\r\nX: y", "http://example.com:80/q?a%20b%0d%0aX:%20y"},
        {"example.com", 80, "noslash", "http://example.com:80/noslash"},
        {"[::1]", 81, "/u", "http://[::1]:81/u"},
        {"evil.example@127.0.0.1", 80, "/u", "(refused)"},
        {"127.0.0.1/../x", 80, "/u", "(refused)"},
        {"127.0.0.1:1#", 80, "/u", "(refused)"},
        {"127.0.0.1\nHost: evil", 80, "/u", "(refused)"},
        {"127.0.0.1?x", 80, "/u", "(refused)"},
        {"", 80, "/u", "(refused)"},
        {"example.com", 0, "/u", "(refused)"},
        {"example.com", 65536, "/u", "(refused)"},
    };
    for (const HttpCase& c : cases)
        EXPECT_EQ(Text(MakeHttpUrl(c.host, c.port, c.path)), c.url) << c.host << " " << c.path;
}

// FTP remote paths are file names: every byte, '%' included, must come back
// unchanged when libcurl decodes the path.
TEST(UploadUrl, FtpPathIsALiteralName) {
    const std::string names[] = {"/new dir/a#b?c%41.jpg", "/扫描/页 1.jpg", "rel/x.txt"};
    for (const std::string& name : names) {
        CurlUrlPtr url = MakeFtpUrl("127.0.0.1", 2121, name);
        ASSERT_TRUE(url) << name;
        char* path = nullptr;
        // CURLU_URLDECODE decodes the path, which must equal the name, with a leading slash added
        // to a relative one.
        ASSERT_EQ(curl_url_get(url.get(), CURLUPART_PATH, &path, CURLU_URLDECODE), CURLUE_OK);
        EXPECT_EQ(std::string(path), name[0] == '/' ? name : "/" + name);
        curl_free(path);
        // rfind from position 0 can only match at the start, so this checks that the URL begins
        // with the scheme, host and port.
        EXPECT_EQ(Text(url).rfind("ftp://127.0.0.1:2121/", 0), 0u) << Text(url);
    }
    // An empty name and a host carrying credentials are both refused.
    EXPECT_FALSE(MakeFtpUrl("127.0.0.1", 21, ""));
    EXPECT_FALSE(MakeFtpUrl("user:pw@127.0.0.1", 21, "/x"));
}

TEST(UploadUrl, ConfiguredUrlMustBeWeb) {
    EXPECT_EQ(Text(ParseHttpUrl("http://h:81/up.cgi?a=1")), "http://h:81/up.cgi?a=1");
    EXPECT_EQ(Text(ParseHttpUrl("https://h/up")), "https://h/up");
    // Only http and https with an explicit scheme pass, and a line break anywhere refuses the URL.
    for (const char* bad :
         {"ftp://h/x", "file:///etc/passwd", "gopher://h/", "h/up", "http://h/up\r\nX: y", ""})
        EXPECT_EQ(Text(ParseHttpUrl(bad)), "(refused)") << bad;
}

TEST(UploadUrl, SingleLineCredentials) {
    EXPECT_TRUE(IsSingleLine("us er@host:/% x"));
    EXPECT_FALSE(IsSingleLine("user\r\nDELE x"));
    // The length argument keeps the embedded NUL, which counts as breaking the line.
    EXPECT_FALSE(IsSingleLine(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace upload
