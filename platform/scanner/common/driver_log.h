// The driver's log file. SCANHOST_VSCANNER_LOG names the file (logging is off
// without it); SCANHOST_VSCANNER_LOG_LEVEL is the lowest level written
// (0 calls and values, 1 information, 2 warnings, 3 errors; default 1).
#pragma once

#include <string>

namespace vscanner {

bool LogEnabled(int level);
// Appends one line (a trailing newline is added when missing); thread-safe.
void LogWrite(const std::string& text);
// printf-style message written when `level` is enabled.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vscanner
