/*
 * Decides whether a name can stand as one path component, and escapes any text into one whose
 * escaping never merges two texts.
 */
#include "files/PathComponent.h"

#include "jzutil/Text.h"

namespace {

constexpr size_t kMaxComponent = 255;

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c > 0x7e || c == '%' || c == '/' || c == '\\';
}

}  // namespace

bool IsSinglePathComponent(std::string_view name) {
    if (name.empty() || name.size() > kMaxComponent || name == "." || name == "..") return false;
    // The view has an explicit length of 3 so that it includes the NUL; built from the literal
    // alone, it would stop at that byte.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string SafePathComponent(std::string_view text) {
    const bool only_dots = text.find_first_not_of('.') == std::string_view::npos;
    std::string out = jzutil::PercentEscape(
        text, [only_dots](unsigned char c) { return NeedsEscape(c) || (only_dots && c == '.'); });
    if (out.size() > kMaxComponent) return {};
    return out;
}
