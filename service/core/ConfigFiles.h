// Paths of the profile files in the configuration folder, and the
// process-wide connection settings of config.ini section "connect".
#pragma once

#include <cstdint>
#include <string>

// "<config folder>/<name>", e.g. ConfigFilePath("config2.ini").
std::string ConfigFilePath(const char* name);

struct ConnectSettings {
    // Address the servers listen on; "0.0.0.0" listens on every address.
    std::string host = "127.0.0.1";
};

ConnectSettings ReadConnectSettings();
