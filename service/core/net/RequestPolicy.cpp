/*
 * Decides whether a request may reach the service from its Origin and Host headers. Each header is
 * split into a name and an optional port suffix, then matched against a space-separated setting,
 * or against the loopback names when the setting is empty. CheckRequest runs the Origin check
 * first and then CheckHost. Each returns an empty string to let the request through, or a short
 * reason that quotes the offending header.
 */
#include "core/net/RequestPolicy.h"

#include <cctype>
#include <vector>

#include "jzutil/Text.h"

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // Casting through unsigned char keeps bytes above 127 from reaching tolower as negative
    // values.
    for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// "" or ":<1-65535>" with plain decimal digits.
bool ValidPortSuffix(std::string_view text) {
    if (text.empty()) return true;
    // Accepts a colon and at most five digits, so the value cannot overflow before the range test.
    // ":", ":0" and ":65536" are all refused.
    if (text[0] != ':' || text.size() < 2 || text.size() > 6) return false;
    unsigned value = 0;
    for (char c : text.substr(1)) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Splits "name[:port]" / "[v6][:port]" into the name and the port suffix.
bool SplitHostPort(std::string_view text, std::string_view* name, std::string_view* port) {
    size_t split;
    // A bracketed IPv6 literal keeps its brackets and splits just after ']', because its own
    // colons belong to the address. For example, "[::1]:8080" gives "[::1]" and ":8080", while
    // "[::1]x" fails on the port.
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        split = close + 1;
    } else {
        // Otherwise the first colon splits. "localhost:3000" gives "localhost" and ":3000";
        // "a:b:c" gives ":b:c", which fails.
        split = text.find(':');
        if (split == std::string_view::npos) split = text.size();
    }
    *name = text.substr(0, split);
    *port = text.substr(split);
    // An empty name is refused, so a bare ":80" or an empty header never passes.
    return !name->empty() && ValidPortSuffix(*port);
}

bool IsLoopbackName(std::string_view name) {
    std::string n = Lower(name);
    return n == "localhost" || n == "127.0.0.1" || n == "[::1]";
}

// http(s)://localhost, 127.0.0.1 or [::1], any port.
bool IsLoopbackOrigin(std::string_view origin) {
    std::string o = Lower(origin);
    std::string_view rest;
    if (o.rfind("http://", 0) == 0)
        rest = std::string_view(o).substr(7);
    else if (o.rfind("https://", 0) == 0)
        rest = std::string_view(o).substr(8);
    else
        return false;
    std::string_view name, port;
    return SplitHostPort(rest, &name, &port) && IsLoopbackName(name);
}

}  // namespace

const char kForbiddenResponse[] =
    "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

bool OriginAllowed(std::string_view origin, std::string_view allowed) {
    if (allowed.empty()) return IsLoopbackOrigin(origin);
    // Apart from "loopback", entries match case-sensitively and in full, unlike the lowercased
    // loopback test.
    for (std::string_view entry : jzutil::SplitWords(allowed)) {
        // The word stands for the loopback origins, never for itself.
        if (entry == "loopback" ? IsLoopbackOrigin(origin) : entry == "*" || entry == origin)
            return true;
    }
    return false;
}

bool HostAllowed(std::string_view host, std::string_view allowed) {
    std::string_view name, port;
    // A malformed Host, such as a bad port or an empty name, is refused before the setting is
    // read, even when it is "*".
    if (!SplitHostPort(host, &name, &port)) return false;
    if (allowed.empty()) return IsLoopbackName(name);
    for (std::string_view entry : jzutil::SplitWords(allowed)) {
        if (entry == "*") return true;
        std::string_view entry_name, entry_port;
        // A malformed entry is skipped, and the remaining entries are still tried.
        if (!SplitHostPort(entry, &entry_name, &entry_port)) continue;
        // Names compare case-insensitively. The entry "example.test" accepts "example.test:8080",
        // but "example.test:80" accepts only ":80" and not a Host with no port.
        if (Lower(entry_name) == Lower(name) && (entry_port.empty() || entry_port == port))
            return true;
    }
    return false;
}

std::string CheckRequest(const HttpRequest& request, const ConnectSettings& settings) {
    // Clients other than browsers send no Origin; browsers always do.
    if (HasHeaderNoCase(request.headers, "Origin")) {
        std::string origin = GetHeaderNoCase(request.headers, "Origin");
        if (!OriginAllowed(origin, settings.allowed_origins)) return "origin \"" + origin + "\"";
    }
    return CheckHost(request, settings);
}

std::string CheckHost(const HttpRequest& request, const ConnectSettings& settings) {
    // A request with no Host header passes.
    if (HasHeaderNoCase(request.headers, "Host")) {
        std::string host = GetHeaderNoCase(request.headers, "Host");
        if (!HostAllowed(host, settings.allowed_hosts)) return "host \"" + host + "\"";
    }
    return {};
}
