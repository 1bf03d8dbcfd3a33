#include "files/PathComponent.h"

#include <cstdio>

namespace {

constexpr size_t kMaxComponent = 255;

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c > 0x7e || c == '%' || c == '/' || c == '\\';
}

}  // namespace

bool IsSinglePathComponent(std::string_view name) {
    if (name.empty() || name.size() > kMaxComponent || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string SafePathComponent(std::string_view text) {
    const bool only_dots = text.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    for (unsigned char c : text) {
        if (NeedsEscape(c) || (only_dots && c == '.')) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.size() > kMaxComponent) return {};
    return out;
}
