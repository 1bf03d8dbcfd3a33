#include "core/util/CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The system code set, or empty when no conversion is needed.
const std::string& SystemCodeset() {
    static const std::string codeset = [] {
        std::string cs = nl_langinfo(CODESET);
        // The C locale reports ASCII, but file names on Linux are UTF-8 bytes.
        if (cs == "UTF-8" || cs == "utf8" || cs == "ANSI_X3.4-1968" || cs == "ASCII")
            return std::string();
        return cs;
    }();
    return codeset;
}

std::string Convert(std::string_view text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    std::vector<char> in(text.begin(), text.end());
    char* src = in.data();
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // Unconvertible byte: keep it, so the text is not silently cut.
            out += *src++;
            --left;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Utf8ToSystem(std::string_view text) {
    const std::string& cs = SystemCodeset();
    return cs.empty() ? std::string(text) : Convert(text, cs.c_str(), "UTF-8");
}

std::string SystemToUtf8(std::string_view text) {
    const std::string& cs = SystemCodeset();
    return cs.empty() ? std::string(text) : Convert(text, "UTF-8", cs.c_str());
}
