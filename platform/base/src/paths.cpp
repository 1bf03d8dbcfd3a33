// Well-known folders, the process name, temporary names, UUIDs and the clock.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "JzBase.h"
#include "JzBaseStrings.h"
#include "text_util.h"

namespace {

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// Prefers $HOME, then the password database entry for the real user, and falls back to /tmp when
// neither gives a folder.
std::string Home() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/tmp";
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, with $HOME expanded.
std::string XdgDocuments() {
    // Reads user-dirs.dirs line by line. A missing file ends the loop at once and yields an empty
    // string, so the caller falls back.
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) config = Home() + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        std::string t = jzbase::Trim(line);
        if (t.compare(0, key.size(), key) != 0) continue;
        std::string v = t.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is expanded: "$HOME/Docs" in quotes becomes Home() + "/Docs". A
        // value that is still not absolute is skipped and the search goes on.
        if (v.compare(0, 5, "$HOME") == 0) v = Home() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return {};
}

}  // namespace

namespace jzbase {

std::string ConfigPath() {
    std::string path = Env("SCANHOST_CONFIG_DIR");
    if (path.empty()) {
        std::string xdg = Env("XDG_CONFIG_HOME");
        path = (xdg.empty() ? Home() + "/.config" : xdg) + "/scanhost";
    }
    // WithSlash adds '/' only when it is missing, so callers can append a file name directly.
    return WithSlash(path);
}

std::string DocumentsPath() {
    std::string path = Env("SCANHOST_DOCUMENTS_DIR");
    if (path.empty()) path = XdgDocuments();
    if (path.empty()) path = Home() + "/Documents";
    return WithSlash(path);
}

std::string TmpPath() {
    std::string path = Env("TMPDIR");
    if (path.empty()) path = "/tmp";
    return WithSlash(path);
}

std::string ProcessName() {
    // The executable does not change while it runs; the log asks on every line.
    static const std::string name = [] {
        char exe[PATH_MAX];
        // readlink writes no terminator, so one byte is kept free for the '\0' added below. A
        // failed or empty read falls back to "scanhost".
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return std::string("scanhost");
        exe[n] = '\0';
        const char* slash = strrchr(exe, '/');
        return std::string(slash ? slash + 1 : exe);
    }();
    return name;
}

std::optional<std::string> Uuid() {
    unsigned char b[16];
    size_t got = 0;
    while (got < sizeof b) {
        // getrandom may return fewer bytes than asked, so the loop continues from got. Any error
        // or zero-length read gives up with nullopt.
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n <= 0) return std::nullopt;
        got += static_cast<size_t>(n);
    }
    // These two lines overwrite the version nibble and the two variant bits; the other 122 bits
    // stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    // 36 characters of hex and dashes plus the terminator.
    char text[37];
    snprintf(text, sizeof text,
             "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
             b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
             b[15]);
    return std::string(text);
}

}  // namespace jzbase

int JzBase_GetConfigPath(char* buf, size_t size) {
    return jzbase::CopyOut(jzbase::ConfigPath(), buf, size);
}

int JzBase_GetDocumentsPath(char* buf, size_t size) {
    return jzbase::CopyOut(jzbase::DocumentsPath(), buf, size);
}

int JzBase_GetTmpPath(char* buf, size_t size) {
    return jzbase::CopyOut(jzbase::TmpPath(), buf, size);
}

int JzBase_GetProcessName(char* buf, size_t size) {
    return jzbase::CopyOut(jzbase::ProcessName(), buf, size);
}

int JzBase_GetTmpFileName(const char* suffix, char* buf, size_t size) {
    std::string sfx = suffix ? suffix : "";
    // A '/' in the suffix would place the file outside the temporary folder, so it is refused.
    if (sfx.find('/') != std::string::npos) return -1;
    std::string templ = jzbase::TmpPath() + "scanhost-XXXXXX" + sfx;
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    // mkostemps replaces the six X's and keeps the trailing sfx.size() characters; ".jpg" gives 4.
    // It creates the file exclusively, so the name is not handed out twice.
    int fd = mkostemps(name.data(), static_cast<int>(sfx.size()), O_CLOEXEC);
    if (fd < 0) return -1;
    close(fd);
    // If the path does not fit the caller's buffer, the file just created is removed so none is
    // left behind.
    if (jzbase::CopyOut(name.data(), buf, size) != 0) {
        unlink(name.data());
        return -1;
    }
    return 0;
}

int JzBase_GetUuid(char* buf, size_t size) {
    std::optional<std::string> uuid = jzbase::Uuid();
    return uuid ? jzbase::CopyOut(*uuid, buf, size) : -1;
}

int JzBase_GetLocalTime(JzTime* out) {
    if (!out) return -1;
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    if (!localtime_r(&tv.tv_sec, &local)) return -1;
    // tm counts years from 1900 and months from 0. A tv_usec of 123456 gives millisecond 123.
    out->year = static_cast<uint16_t>(local.tm_year + 1900);
    out->month = static_cast<uint16_t>(local.tm_mon + 1);
    out->day = static_cast<uint16_t>(local.tm_mday);
    out->day_of_week = static_cast<uint16_t>(local.tm_wday);
    out->hour = static_cast<uint16_t>(local.tm_hour);
    out->minute = static_cast<uint16_t>(local.tm_min);
    out->second = static_cast<uint16_t>(local.tm_sec);
    out->millisecond = static_cast<uint16_t>(tv.tv_usec / 1000);
    return 0;
}
