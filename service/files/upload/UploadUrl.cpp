/*
 * Builds the upload URLs part by part through libcurl's URL API. MakeServerUrl sets the scheme,
 * host and port shared by the HTTP and FTP builders. MakeHttpUrl splits its path at the first '?'
 * and escapes the path and the query itself with EscapeUrlText, keeping valid %XX escapes.
 * MakeFtpUrl lets libcurl encode the path instead. ParseHttpUrl accepts a whole configured URL
 * only when it is single-line and its scheme is http or https. Every failure returns null, never a
 * partly built URL.
 */
#include "files/upload/UploadUrl.h"

#include <string_view>

namespace upload {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes that RFC 3986 never allows unescaped in a path or query, plus '#',
// which would end them.
bool NeedsEscape(unsigned char c) {
    // Anything up to 0x20 covers the controls and the space; 0x7f and above covers DEL and every
    // non-ASCII byte.
    if (c <= 0x20 || c >= 0x7f) return true;
    switch (c) {
        case '"':
        case '#':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return true;
        default:
            return false;
    }
}

std::string EscapeUrlText(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // A '%' counts as an existing escape only when two hex digits follow it. For example, "a
        // b%2Fc%zz" becomes "a%20b%2Fc%25zz".
        bool escape_start =
            c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]);
        if (NeedsEscape(c) || (c == '%' && !escape_start)) {
            out += '%';
            // The byte is written as two uppercase hex digits: '%' (0x25) becomes "%25".
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

CurlUrlPtr MakeServerUrl(const char* scheme, const std::string& host, int port) {
    // The port range check comes before any libcurl call, so 0, a negative port or 65536 gives
    // null.
    if (host.empty() || port < 1 || port > 65535) return nullptr;
    CurlUrlPtr url(curl_url());
    if (!url) return nullptr;
    if (curl_url_set(url.get(), CURLUPART_SCHEME, scheme, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0) != CURLUE_OK)
        return nullptr;
    return url;
}

}  // namespace

bool IsSingleLine(const std::string& text) {
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Tab and DEL count as control characters here; bytes of 0x80 and above pass, so UTF-8
        // text is accepted.
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

CurlUrlPtr MakeHttpUrl(const std::string& host, int port, const std::string& path) {
    CurlUrlPtr url = MakeServerUrl("http", host, port);
    if (!url) return nullptr;
    size_t question = path.find('?');
    // When there is no '?', find returns npos and substr takes the whole path.
    std::string name = EscapeUrlText(std::string_view(path).substr(0, question));
    // An empty path becomes "/", and "upload.cgi" becomes "/upload.cgi".
    if (name.empty() || name[0] != '/') name.insert(0, "/");
    // The flag is 0, so libcurl takes the text as URL text that is already escaped; that is why
    // EscapeUrlText runs first.
    if (curl_url_set(url.get(), CURLUPART_PATH, name.c_str(), 0) != CURLUE_OK) return nullptr;
    if (question != std::string::npos) {
        std::string query = EscapeUrlText(std::string_view(path).substr(question + 1));
        if (curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK) return nullptr;
    }
    return url;
}

CurlUrlPtr MakeFtpUrl(const std::string& host, int port, const std::string& remote_path) {
    if (remote_path.empty()) return nullptr;
    CurlUrlPtr url = MakeServerUrl("ftp", host, port);
    if (!url) return nullptr;
    std::string path = remote_path[0] == '/' ? remote_path : "/" + remote_path;
    // CURLU_URLENCODE makes libcurl escape the path itself, so the text is taken as a file name
    // rather than URL text.
    if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) != CURLUE_OK)
        return nullptr;
    return url;
}

CurlUrlPtr ParseHttpUrl(const std::string& text) {
    CurlUrlPtr url(curl_url());
    // Control characters are refused before parsing, so a line break can never reach the request.
    if (!url || !IsSingleLine(text) ||
        curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return nullptr;
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return nullptr;
    std::string_view got(scheme);
    bool web = got == "http" || got == "https";
    // The scheme string comes from libcurl and must be freed with curl_free, which happens before
    // the result is returned.
    curl_free(scheme);
    // The explicit move is needed because a unique_ptr cannot be copied out of the conditional.
    return web ? std::move(url) : nullptr;
}

}  // namespace upload
