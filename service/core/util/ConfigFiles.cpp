/*
 * Reads the "connect" section of config.ini in the configuration folder into ConnectSettings,
 * falling back to a default for each missing or out-of-range key. CopyDefaultConfig seeds
 * config.ini from a defaults file only when no entry by that name exists yet.
 */
#include "core/util/ConfigFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "JzBase.h"
#include "JzBaseStrings.h"
#include "jzutil/UniqueFd.h"

std::string ConfigFilePath(const char* name) { return jzbase::ConfigPath() + name; }

namespace {

std::string ReadText(const std::string& file, const char* key, const std::string& def) {
    return jzbase::ProfileString(file, "connect", key, def);
}

// A positive whole number from the "connect" section, else the default.
int ReadPositive(const std::string& file, const char* key, int def) {
    int value = def;
    JzBase_GetProfileInt(file.c_str(), "connect", key, def, &value);
    // Zero, negative or missing values fall back to the default.
    return value >= 1 ? value : def;
}

// A TCP port (1 to 65535) from the "connect" section, else the default.
uint16_t ReadPort(const std::string& file, const char* key, uint16_t def) {
    int value = ReadPositive(file, key, def);
    // A value such as 70000 passes ReadPositive but falls back here.
    return value <= 65535 ? static_cast<uint16_t>(value) : def;
}

}  // namespace

ConnectSettings ReadConnectSettings() {
    ConnectSettings s;
    const std::string file = ConfigFilePath("config.ini");
    s.host = ReadText(file, "host", s.host);
    s.allowed_origins = ReadText(file, "allowedOrigins", "");
    s.allowed_hosts = ReadText(file, "allowedHosts", "");
    s.web_folder = ReadText(file, "webFolder", "");
    int mib = 256;
    JzBase_GetProfileInt(file.c_str(), "connect", "maxMessageMiB", 256, &mib);
    // A value of 0 or less keeps the struct's default. A value of 2 gives 2 * 1024 * 1024 =
    // 2097152 bytes.
    if (mib >= 1) s.max_message_bytes = static_cast<uint64_t>(mib) * 1024 * 1024;
    ConnectionLimits& limits = s.limits;
    limits.handshake_timeout_ms =
        ReadPositive(file, "handshakeTimeoutMs", limits.handshake_timeout_ms);
    limits.send_timeout_ms = ReadPositive(file, "sendTimeoutMs", limits.send_timeout_ms);
    // Without the key, the default 64 gives 67108864 bytes.
    limits.max_queued_send_bytes =
        static_cast<size_t>(ReadPositive(file, "sendQueueMiB", 64)) * 1024 * 1024;
    s.rest_port = ReadPort(file, "restPort", s.rest_port);
    s.socketio_port = ReadPort(file, "socketIoPort", s.socketio_port);
    return s;
}

void CopyDefaultConfig(const std::string& defaults) {
    const std::string target = ConfigFilePath("config.ini");
    struct stat st;
    // lstat counts any existing entry, even a dangling symlink, as present, so it is never
    // replaced.
    if (defaults.empty() || lstat(target.c_str(), &st) == 0) return;
    std::ifstream in(defaults, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A read error other than reaching the end leaves the configuration untouched.
    if (!in.good() && !in.eof()) return;
    if (JzBase_CreateDir(jzbase::ConfigPath().c_str()) != 0) return;
    // Written under a leftover-style name and linked into place, so a reader
    // never sees half a file and a config.ini made meanwhile is kept.
    std::string temp = target + ".XXXXXX";
    jzutil::UniqueFd fd(mkstemp(temp.data()));
    if (!fd.Valid()) return;
    const bool written = fchmod(fd.Get(), 0644) == 0 &&
                         jzutil::WriteAll(fd.Get(), text.data(), text.size()) &&
                         fsync(fd.Get()) == 0;
    // link refuses an existing target, so a config.ini created meanwhile wins. The temporary name
    // is removed whether or not the link succeeded.
    if (written) link(temp.c_str(), target.c_str());
    unlink(temp.c_str());
}
