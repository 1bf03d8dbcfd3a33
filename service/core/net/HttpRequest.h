// HTTP/1.1 request reading shared by the WebSocket handshake and the REST
// connections: header block scan, request parsing, percent-decoding, header
// lookup and the request loop with Content-Length bodies. Bytes are handled
// as they come; nothing is converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HttpPairs = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string path;
    HttpPairs query;
    std::string fragment;
    std::string version;
    HttpPairs headers;

    void Clear() { *this = HttpRequest(); }
};

// Upper bound of a header block; a longer one ends the connection.
constexpr size_t kMaxHeaderBlock = 64 * 1024;

void ParseRequest(std::string_view text, HttpRequest* request);
void SplitUrl(std::string_view url, std::string* path, HttpPairs* query, std::string* fragment);
HttpPairs ParseQuery(std::string_view text);
// Empty when the text holds a malformed escape or an escape of the byte 0.
std::string UrlDecode(std::string_view text);
std::string Trim(std::string_view text);
// Exact, case-sensitive name; empty when absent.
std::string GetHeader(const HttpPairs& headers, std::string_view name);
// ASCII case-insensitive name; empty when absent.
std::string GetHeaderNoCase(const HttpPairs& headers, std::string_view name);
bool HasHeaderNoCase(const HttpPairs& headers, std::string_view name);
// Whether the first header of that name (ASCII case-insensitive) lists the
// token among its comma-separated values, compared without regard to case
// ("Connection: keep-alive, Upgrade" holds "upgrade").
bool HeaderHasToken(const HttpPairs& headers, std::string_view name, std::string_view token);

// Collects bytes until CR LF CR LF. Feed one byte at a time.
class HeaderBlockScanner {
  public:
    enum class Step { More, Complete, TooLarge };
    Step Feed(uint8_t byte);
    // The complete block, CR LF CR LF included; Reset() before the next one.
    const std::string& block() const { return block_; }
    void Reset() {
        block_.clear();
        matched_ = 0;
    }

  private:
    std::string block_;
    int matched_ = 0;
};

// The request loop of REST connections: header block, then a body of exactly
// Content-Length bytes when that is at least 1. Several requests may arrive in
// one receive; each is handed on in order.
class HttpRequestReader {
  public:
    using Handler = std::function<void(HttpRequest&, std::vector<uint8_t>& body)>;
    HttpRequestReader(size_t max_body, Handler handler)
        : max_body_(max_body), handler_(std::move(handler)) {}

    // False when a bound was exceeded: the connection must end.
    bool Feed(const uint8_t* data, size_t len);

  private:
    size_t max_body_;
    Handler handler_;
    HeaderBlockScanner scanner_;
    HttpRequest request_;
    bool in_body_ = false;
    size_t body_length_ = 0;
    std::vector<uint8_t> body_;
};
