// Paths of the profile files in the configuration folder, and the
// process-wide connection settings of config.ini section "connect".
#pragma once

#include <cstdint>
#include <string>

#include "core/net/ConnectionLimits.h"

// "<config folder>/<name>", e.g. ConfigFilePath("config2.ini").
std::string ConfigFilePath(const char* name);

struct ConnectSettings {
    // Address the servers listen on; "0.0.0.0" listens on every address.
    std::string host = "127.0.0.1";
    // Space-separated lists, "*" for any; empty means the loopback default.
    std::string allowed_origins;
    std::string allowed_hosts;
    // The web app's folder, served on plain GET requests; empty: the installed one.
    std::string web_folder;
    // Bound of one WebSocket frame or message, and of one request body.
    uint64_t max_message_bytes = 256ull * 1024 * 1024;
    ConnectionLimits limits;
    // Protocol version 1: the REST port and the socket.io port.
    uint16_t rest_port = 18999;
    uint16_t socketio_port = 28999;
};

ConnectSettings ReadConnectSettings();

// Gives a configuration folder without config.ini a copy of the commented
// defaults at `defaults`, so the user has every setting listed in the file
// to edit. An existing config.ini is never replaced.
void CopyDefaultConfig(const std::string& defaults);
