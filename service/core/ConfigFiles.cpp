#include "ConfigFiles.h"

#include "JzBase.h"

std::string ConfigFilePath(const char* name) {
    char dir[256] = "";
    JzBase_GetConfigPath(dir, sizeof dir);
    return std::string(dir) + name;
}

ConnectSettings ReadConnectSettings() {
    ConnectSettings s;
    const std::string file = ConfigFilePath("config.ini");
    char text[256];
    JzBase_GetProfileString(file.c_str(), "connect", "host", s.host.c_str(), text, sizeof text);
    s.host = text;
    return s;
}
