// The log: one line per call, appended with a single write() so that lines
// from several threads (and processes) never interleave.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "JzBase.h"
#include "JzBaseStrings.h"

namespace {

// A line longer than this is cut (a peer can make a logged text as long as
// it likes); the log file is moved to "<name>.log.1" once it passes the size
// bound, replacing the previous one, so the log never takes more than about
// twice the bound.
constexpr size_t kMaxLineBytes = 4096;
constexpr off_t kMaxLogBytes = 8 * 1024 * 1024;

std::mutex g_log_mutex;
int g_log_fd = -1;
std::string g_log_path;

// The log follows the config folder, which tests change between runs.
int LogFd() {
    std::string dir = jzbase::ConfigPath();
    std::string path = dir + jzbase::ProcessName() + ".log";
    if (path != g_log_path) {
        if (g_log_fd >= 0) close(g_log_fd);
        JzBase_CreateDir(dir.c_str());
        g_log_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        g_log_path = g_log_fd >= 0 ? path : "";
    }
    return g_log_fd;
}

void RotateIfFull(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < kMaxLogBytes) return;
    rename(g_log_path.c_str(), (g_log_path + ".1").c_str());
    close(g_log_fd);
    g_log_fd = -1;
    g_log_path.clear();  // the next line opens a fresh file
}

void CapLine(std::string* line, size_t head) {
    if (line->size() - head <= kMaxLineBytes) return;
    const size_t cut = line->size() - head - kMaxLineBytes;
    size_t keep = head + kMaxLineBytes;
    // Never split a UTF-8 sequence.
    while (keep > head && (static_cast<unsigned char>((*line)[keep]) & 0xC0) == 0x80) --keep;
    line->resize(keep);
    *line += " [" + std::to_string(cut) + " bytes cut]";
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
    CapLine(&line, at);
    line += '\n';

    std::lock_guard<std::mutex> guard(g_log_mutex);
    int fd = LogFd();
    if (fd >= 0 && write(fd, line.data(), line.size()) < 0) fd = -1;
    if (fd >= 0) RotateIfFull(fd);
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
