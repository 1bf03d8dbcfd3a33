/*
 * Formats printf-style messages and passes them to the driver library's log, but only when that
 * level is enabled.
 */
#include "log.h"

#include <scanner.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace jzsane {

bool log_enabled(int level) { return jz_scanner_log_is_enable(level) != 0; }

void log_printf(int level, const char* format, ...) {
    if (!log_enabled(level)) return;
    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf consumes its va_list, so the measuring pass uses a copy and leaves args intact for
    // the real write.
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed >= 0) {
        std::vector<char> text(static_cast<size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        jz_scanner_log(text.data());
    }
    va_end(args);
}

}  // namespace jzsane
