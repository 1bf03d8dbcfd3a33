// The log: one line per call, appended with a single write() so that lines
// from several threads (and processes) never interleave.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "JzBase.h"

namespace {

std::mutex g_log_mutex;
int g_log_fd = -1;
std::string g_log_path;

// The log follows the config folder, which tests change between runs.
int LogFd() {
    char dir[512], name[256];
    if (JzBase_GetConfigPath(dir, sizeof dir) != 0 || JzBase_GetProcessName(name, sizeof name) != 0)
        return -1;
    std::string path = std::string(dir) + name + ".log";
    if (path != g_log_path) {
        if (g_log_fd >= 0) close(g_log_fd);
        JzBase_CreateDir(dir);
        g_log_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        g_log_path = g_log_fd >= 0 ? path : "";
    }
    return g_log_fd;
}

bool ToStderr() {
    const char* v = getenv("SCANHOST_LOG_STDERR");
    return v && strcmp(v, "1") == 0;
}

}  // namespace

int JzBase_WriteInfoV(int type, const char* format, va_list args) {
    if (!format) return -1;
    JzTime t;
    JzBase_GetLocalTime(&t);
    char head[64];
    int h = snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%d] ", t.year, t.month,
                     t.day, t.hour, t.minute, t.second, t.millisecond, type);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return -1;
    std::string line(head, static_cast<size_t>(h));
    size_t at = line.size();
    line.resize(at + static_cast<size_t>(n) + 1);
    vsnprintf(line.data() + at, static_cast<size_t>(n) + 1, format, args);
    line.resize(at + static_cast<size_t>(n));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += '\n';

    std::lock_guard<std::mutex> guard(g_log_mutex);
    int fd = LogFd();
    if (fd >= 0 && write(fd, line.data(), line.size()) < 0) fd = -1;
    if (ToStderr()) fputs(line.c_str(), stderr);
    return fd >= 0 ? 0 : -1;
}

int JzBase_WriteInfo(int type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int rc = JzBase_WriteInfoV(type, format, args);
    va_end(args);
    return rc;
}
