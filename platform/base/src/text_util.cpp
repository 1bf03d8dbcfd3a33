#include "text_util.h"

#include <cstring>

namespace jzbase {

std::string Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    size_t b = text.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(blanks);
    return std::string(text.substr(b, e - b + 1));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int CopyOut(std::string_view text, char* buf, size_t size) {
    if (!buf || size == 0) return -1;
    if (text.size() + 1 > size) {
        buf[0] = '\0';
        return -1;
    }
    memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    return 0;
}

}  // namespace jzbase
