/*
 * Appends timestamped lines to a file whose path and minimum level are read from the environment
 * once, on first use. Each write opens the file for appending, writes one line under a mutex and
 * closes it again, so no file stays open between writes.
 */
#include "driver_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

namespace vscanner {
namespace {

struct LogFile {
    std::mutex lock;
    std::string path;
    int min_level = 1;
};

LogFile& TheLog() {
    // Allocated once and never deleted, so the settings are not destroyed at exit.
    static LogFile* log = [] {
        auto* made = new LogFile;
        if (const char* path = std::getenv("SCANHOST_VSCANNER_LOG"); path && *path)
            made->path = path;
        if (const char* level = std::getenv("SCANHOST_VSCANNER_LOG_LEVEL"); level && *level)
            made->min_level = std::atoi(level);
        return made;
    }();
    return *log;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool LogEnabled(int level) {
    const LogFile& log = TheLog();
    return !log.path.empty() && level >= log.min_level;
}

void LogWrite(const std::string& text) {
    LogFile& log = TheLog();
    if (log.path.empty()) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::lock_guard<std::mutex> guard(log.lock);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(log.path.c_str(), "a"));
    if (!file) return;
    bool newline = !text.empty() && text.back() == '\n';
    std::fprintf(file.get(), "[%s] %s%s", stamp, text.c_str(), newline ? "" : "\n");
}

void Log(int level, const char* format, ...) {
    if (!LogEnabled(level)) return;
    // Longer messages are cut to 1023 characters by vsnprintf.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    LogWrite(buffer);
}

}  // namespace vscanner
