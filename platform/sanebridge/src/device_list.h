// The system SANE's devices as the driver contract lists them.
#pragma once

#include <sane/sane.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sanebridge {

struct BridgeDevice {
    std::string name;  // SANE's device name, "backend:device"
    std::string vendor;
    std::string model;
    std::string type;
    uint16_t vid = 0;
    uint16_t pid = 0;
};

// Our own backend seen through the system's SANE: never listed or opened,
// so the bridge never drives itself.
bool IsOwnBackend(const std::string& device_name);

// USB ids when the name carries them as "0x04a9:0x1912" (or with '_'), else
// a stable id made from the name, so a device keeps its id across runs.
void DeviceIds(const std::string& name, uint16_t& vid, uint16_t& pid);

// Copies SANE's list (valid only until the next SANE call), leaving out our own backend.
std::vector<BridgeDevice> CopyDevices(const SANE_Device* const* list);

// The dll.conf files the system SANE reads (SANE_CONFIG_DIR's folders, then
// the system one when that list is empty or ends in ':'), with their dll.d
// folders; the first that lists our own backend, or an empty text.
std::string FileListingOwnBackend(const char* config_dirs);

}  // namespace sanebridge
