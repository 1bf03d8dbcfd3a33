#include "core/util/ConfigFiles.h"

#include "JzBase.h"
#include "JzBaseStrings.h"

std::string ConfigFilePath(const char* name) { return jzbase::ConfigPath() + name; }

namespace {

std::string ReadText(const std::string& file, const char* key, const std::string& def) {
    return jzbase::ProfileString(file, "connect", key, def);
}

// A positive whole number from the "connect" section, else the default.
int ReadPositive(const std::string& file, const char* key, int def) {
    int value = def;
    JzBase_GetProfileInt(file.c_str(), "connect", key, def, &value);
    return value >= 1 ? value : def;
}

// A TCP port (1 to 65535) from the "connect" section, else the default.
uint16_t ReadPort(const std::string& file, const char* key, uint16_t def) {
    int value = ReadPositive(file, key, def);
    return value <= 65535 ? static_cast<uint16_t>(value) : def;
}

}  // namespace

ConnectSettings ReadConnectSettings() {
    ConnectSettings s;
    const std::string file = ConfigFilePath("config.ini");
    s.host = ReadText(file, "host", s.host);
    s.allowed_origins = ReadText(file, "allowedOrigins", "");
    s.allowed_hosts = ReadText(file, "allowedHosts", "");
    int mib = 256;
    JzBase_GetProfileInt(file.c_str(), "connect", "maxMessageMiB", 256, &mib);
    if (mib >= 1) s.max_message_bytes = static_cast<uint64_t>(mib) * 1024 * 1024;
    ConnectionLimits& limits = s.limits;
    limits.handshake_timeout_ms =
        ReadPositive(file, "handshakeTimeoutMs", limits.handshake_timeout_ms);
    limits.send_timeout_ms = ReadPositive(file, "sendTimeoutMs", limits.send_timeout_ms);
    limits.max_queued_send_bytes =
        static_cast<size_t>(ReadPositive(file, "sendQueueMiB", 64)) * 1024 * 1024;
    s.rest_port = ReadPort(file, "restPort", s.rest_port);
    s.socketio_port = ReadPort(file, "socketIoPort", s.socketio_port);
    return s;
}
