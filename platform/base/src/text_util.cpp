/*
 * Copies text plus its terminator into a caller's buffer: "abc" needs size 4, and size 3 fails.
 */
#include "text_util.h"

#include <cstring>

namespace jzbase {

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
