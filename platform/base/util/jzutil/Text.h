// Small text helpers used by the service, the SANE backend and the platform
// libraries alike. Header-only, so that the shared libraries take them in
// without linking the base library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jzutil {

inline constexpr std::string_view kBlanks = " \t\r\n";

// The text without leading and trailing characters of blanks.
inline std::string Trim(std::string_view text, std::string_view blanks = kBlanks) {
    size_t b = text.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(blanks);
    return std::string(text.substr(b, e - b + 1));
}

// Equal when ASCII letters are folded to lower case; other bytes compare as they are.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The pieces between runs of separator characters; empty pieces vanish.
inline std::vector<std::string_view> SplitWords(std::string_view text,
                                                std::string_view separators = " \t") {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        size_t b = text.find_first_not_of(separators, i);
        if (b == std::string_view::npos) break;
        size_t e = text.find_first_of(separators, b);
        if (e == std::string_view::npos) e = text.size();
        words.push_back(text.substr(b, e - b));
        i = e;
    }
    return words;
}

// Every byte for which escape(byte) holds written as %XX (upper-case hex).
// When escape holds for '%', two different texts never give the same result.
template <class Predicate>
std::string PercentEscape(std::string_view text, Predicate escape) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (escape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace jzutil
