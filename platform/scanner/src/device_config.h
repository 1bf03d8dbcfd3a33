// What a virtual device is: identity, feeder, page source and fault plan, as
// read from the device file (SCANHOST_VSCANNER_DEVICES) or a "plug" command.
#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vscanner {

enum class FaultKind { Jam, DoubleFeed };

// A fault that strikes the n-th sheet the device feeds (1-based, counted
// since the device arrived).
struct PlannedFault {
    int sheet = 0;
    FaultKind kind = FaultKind::Jam;
};

struct PageSourceConfig {
    bool folder = false;  // pages from image files instead of generated ones
    std::string folder_path;
    std::string paper = "A4";      // generated sheet size
    std::vector<int> rotate;       // content rotation per side (0/90/180/270), cycled
    std::vector<double> skew;      // skew in degrees per side, cycled
    std::vector<int> blank_sides;  // 1-based side numbers (front of sheet k = 2k-1)
    bool blank_backs = false;      // every back side is blank
};

struct DeviceConfig {
    std::string name;
    std::string vendor;
    std::string model;
    std::string type;
    uint16_t vid = 0;
    uint16_t pid = 0;
    bool network = false;  // left out of local-only enumeration
    bool requires_auth = false;
    std::string user;
    std::string password;
    double pages_per_minute = 0;  // 0: as fast as possible
    int paper = 50;               // sheets in the feeder at arrival
    bool reload = true;           // an empty feeder is refilled at the next start
    PageSourceConfig source;
    std::vector<PlannedFault> faults;
    std::vector<std::string> locked;  // option titles or names that refuse changes
    std::string defaults_json;        // {"title or name": value, ...} applied at open
};

// The device used when no device file is configured.
DeviceConfig DefaultDevice();
// Reads one device object; false with a reason when a field is wrong.
bool ParseDevice(const cJSON* object, DeviceConfig& out, std::string& error);
// Devices of the file named by SCANHOST_VSCANNER_DEVICES (an array, or an
// object with "devices"), or the default device without that variable.
// A file that cannot be read or parsed gives no devices and a logged error.
std::vector<DeviceConfig> LoadConfiguredDevices();

}  // namespace vscanner
