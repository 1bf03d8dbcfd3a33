/*
 * Reads HTTP requests byte by byte. HeaderBlockScanner collects bytes up to CR LF CR LF, capped at
 * kMaxHeaderBlock. HttpRequestReader then parses that block and reads Content-Length, and either
 * calls the handler with an empty body or first collects exactly that many body bytes. After each
 * handler call the reader clears request_ and body_, so the next request on the same connection
 * starts empty.
 */
#include "core/net/HttpRequest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jzutil/Text.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The standard text-to-integer conversion: leading blanks, optional sign, digits.
long long ToInteger(const std::string& text) { return strtoll(text.c_str(), nullptr, 10); }

}  // namespace

std::string Trim(std::string_view text) { return jzutil::Trim(text, " \t\r\n\v\f"); }

std::string UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after '%': "%4" with size 2 gives 0 + 2 >= 2, and the
        // whole result is empty, not just that escape.
        if (i + 2 >= text.size()) return {};
        int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return {};
        // "%2F" gives hi 2 and lo 15, so 2 * 16 + 15 = 47, the byte '/'.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

HttpPairs ParseQuery(std::string_view text) {
    HttpPairs pairs;
    for (std::string_view part : jzutil::SplitWords(text, "&")) {
        size_t eq = part.find('=');
        // A part without '=' is a key with an empty value: "a&b=c%20d" gives ("a", "") and ("b",
        // "c d").
        if (eq == std::string_view::npos)
            pairs.emplace_back(UrlDecode(part), std::string());
        else
            pairs.emplace_back(UrlDecode(part.substr(0, eq)), UrlDecode(part.substr(eq + 1)));
    }
    return pairs;
}

void SplitUrl(std::string_view url, std::string* path, HttpPairs* query, std::string* fragment) {
    path->clear();
    query->clear();
    fragment->clear();
    // "/a%20b?x=1#top" gives path "/a b", query ("x", "1") and fragment "top". The path starts at
    // the first '/' and ends at '?' or '#', so "?p=/q" has an empty path.
    size_t slash = url.find('/'), q = url.find('?'), hash = url.find('#');
    if (slash != std::string_view::npos) {
        size_t end = q != std::string_view::npos      ? q
                     : hash != std::string_view::npos ? hash
                                                      : url.size();
        *path = end > slash ? UrlDecode(url.substr(slash, end - slash)) : std::string();
    }
    if (q != std::string_view::npos) {
        // A '#' before the '?' does not end the query, which then runs to the end of the text.
        size_t end = hash != std::string_view::npos && hash > q ? hash : url.size();
        *query = ParseQuery(url.substr(q + 1, end - q - 1));
    }
    if (hash != std::string_view::npos) *fragment = UrlDecode(url.substr(hash + 1));
}

void ParseRequest(std::string_view text, HttpRequest* request) {
    request->Clear();
    std::vector<std::string_view> lines = jzutil::SplitWords(text, "\r\n");
    if (lines.empty()) return;
    std::vector<std::string_view> words = jzutil::SplitWords(lines[0], " ");
    // Missing words of the request line leave their fields empty.
    if (words.size() > 0) request->method = words[0];
    if (words.size() > 2) request->version = words[2];
    if (words.size() > 1) SplitUrl(words[1], &request->path, &request->query, &request->fragment);
    for (size_t i = 1; i < lines.size(); ++i) {
        size_t colon = lines[i].find(':');
        // A header line without a colon is kept as a name with an empty value.
        if (colon == std::string_view::npos)
            request->headers.emplace_back(Trim(lines[i]), std::string());
        else
            request->headers.emplace_back(Trim(lines[i].substr(0, colon)),
                                          Trim(lines[i].substr(colon + 1)));
    }
}

std::string GetHeader(const HttpPairs& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return {};
}

std::string GetHeaderNoCase(const HttpPairs& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (jzutil::EqualsNoCase(n, name)) return v;
    return {};
}

bool HasHeaderNoCase(const HttpPairs& headers, std::string_view name) {
    for (const auto& header : headers)
        if (jzutil::EqualsNoCase(header.first, name)) return true;
    return false;
}

bool HeaderHasToken(const HttpPairs& headers, std::string_view name, std::string_view token) {
    std::string value = GetHeaderNoCase(headers, name);
    for (std::string_view part : jzutil::SplitWords(value, ","))
        if (jzutil::EqualsNoCase(Trim(part), token)) return true;
    return false;
}

HeaderBlockScanner::Step HeaderBlockScanner::Feed(uint8_t byte) {
    static const char kTerminator[] = "\r\n\r\n";
    // The size is checked before appending, so the block holds at most kMaxHeaderBlock bytes and
    // the byte after that returns TooLarge.
    if (block_.size() >= kMaxHeaderBlock) return Step::TooLarge;
    block_ += static_cast<char>(byte);
    if (byte == static_cast<uint8_t>(kTerminator[matched_])) {
        if (++matched_ == 4) {
            matched_ = 0;
            return Step::Complete;
        }
    } else {
        // A mismatching '\r' can start a new terminator. In "\r\n\r\r\n\r\n" the fourth byte
        // resets the count to 1, and the remaining "\n\r\n" completes it.
        matched_ = byte == '\r' ? 1 : 0;
    }
    return Step::More;
}

bool HttpRequestReader::Feed(const uint8_t* data, size_t len) {
    size_t i = 0;
    while (i < len) {
        if (in_body_) {
            // take is the smaller of the bytes left in this buffer and the bytes still missing
            // from the body, so bytes past the body go on to the next header block.
            size_t take = std::min(len - i, body_length_ - body_.size());
            body_.insert(body_.end(), data + i, data + i + take);
            i += take;
            if (body_.size() == body_length_) {
                handler_(request_, body_);
                body_.clear();
                // Releases the body's capacity between requests, not only its contents.
                body_.shrink_to_fit();
                request_.Clear();
                in_body_ = false;
            }
            continue;
        }
        HeaderBlockScanner::Step step = scanner_.Feed(data[i++]);
        if (step == HeaderBlockScanner::Step::TooLarge) return false;
        if (step != HeaderBlockScanner::Step::Complete) continue;
        ParseRequest(scanner_.block(), &request_);
        scanner_.Reset();
        // A missing, non-numeric, zero or negative length gives a value below 1, which counts as
        // no body; "Content-Length: 12" gives 12.
        long long length = ToInteger(GetHeaderNoCase(request_.headers, "Content-Length"));
        if (length >= 1) {
            // An oversized length ends the connection before any body byte is stored.
            if (static_cast<unsigned long long>(length) > max_body_) return false;
            body_length_ = static_cast<size_t>(length);
            in_body_ = true;
        } else {
            std::vector<uint8_t> none;
            handler_(request_, none);
            request_.Clear();
        }
    }
    return true;
}
