// The per-device settings of protocol version 1 and their home, one section
// per device in config1.ini.
#pragma once

#include <string>

namespace ver_1 {

struct LegacyParams {
    std::string device;
    bool autofeeder = true;
    int pixel = 1;
    bool white = false;
    int discardBlankThre = 5;
    bool single = false;
    std::string format = "jpg";
    int resolution = 200;
    int orentation = 0;
    std::string paperType = "Auto";
    int splitImage = 0;
    bool noiseDetachEnable = true;
    int noiseDetach = 15;
    int uploadMode = 2;
    std::string httpUrl;
    std::string fileName;
    std::string httpMethod;
    std::string header;
    std::string param;
    std::string ftpUrl;
    std::string ftpPath = "/images";
    std::string ftpUser;
    std::string ftpPassword;
    int ftpPort = 21;
    int ftpMode = 2;
};

// Every field but "device" back to its default.
void ResetParams(LegacyParams* params);

// The section that holds a device's settings. Section names are kept to
// printable ASCII: '%', '[', ']', '=', ';', '#', control bytes, non-ASCII
// bytes and a leading or trailing blank are written as %XX, so no device name
// can end a section header or start a key, and no two names share a section
// (except names that differ only in the case of ASCII letters: profile
// sections compare without regard to it).
std::string ParamsSection(const std::string& device_name);

// Reads the device's section of config1.ini; a missing key takes the value
// the file has always implied for it (for a missing section: no FTP folder).
void LoadParams(LegacyParams* params, const std::string& device_name);
// Writes every field to the device's section in one rewrite; the file is
// created 0600, as it holds the FTP password. 0, or -1 (nothing written) also
// when a text holds a line break.
int SaveParams(const LegacyParams& params, const std::string& device_name);

}  // namespace ver_1
