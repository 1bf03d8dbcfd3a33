// Backend messages go to the driver library's log, filtered by its levels.
#pragma once

namespace jzsane {

enum LogLevel { kLogCall = 0, kLogInfo = 1, kLogWarning = 2, kLogError = 3 };

bool log_enabled(int level);
void log_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace jzsane
