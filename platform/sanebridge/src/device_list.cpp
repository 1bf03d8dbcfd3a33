/*
 * Turns the system SANE's device list into BridgeDevice records and finds the configuration file
 * that makes the system SANE load this bridge's own backend. CopyDevices leaves out entries named
 * with the own backend's prefix. It gives each device USB-style ids through DeviceIds, parsed from
 * the name or else hashed from it. FileListingOwnBackend searches dll.conf and dll.d files in
 * SANE's configuration-folder order.
 */
#include "device_list.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "jzutil/Text.h"

namespace sanebridge {
namespace {

constexpr const char* kOwnBackend = "jzsane";
constexpr const char* kSystemConfigDir = "/etc/sane.d";

// Requires exactly four hex digits starting at at: "04a9" gives 0x04A9, while "04g9" or a short
// tail fails.
bool ParseHex16(const std::string& text, size_t at, uint16_t& out) {
    if (at + 4 > text.size()) return false;
    for (size_t i = at; i < at + 4; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    out = static_cast<uint16_t>(std::strtoul(text.substr(at, 4).c_str(), nullptr, 16));
    return true;
}

// 32-bit FNV-1a over the name's bytes, so the same name always yields the same value.
uint32_t NameHash(const std::string& name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

// Text from '#' on is dropped, and the trimmed rest must equal the backend name exactly. An
// unopenable file yields no lines and so false.
bool ListsOwnBackend(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        if (jzutil::Trim(line) == kOwnBackend) return true;
    }
    return false;
}

// dll.conf is checked first, then the entries of dll.d, skipping dot names, in sorted order. The
// first file that lists the backend is returned as a path.
std::string CheckFolder(const std::string& folder) {
    std::string conf = folder + "/dll.conf";
    if (ListsOwnBackend(conf)) return conf;
    std::string dlld = folder + "/dll.d";
    DIR* dir = opendir(dlld.c_str());
    if (!dir) return {};
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (ListsOwnBackend(dlld + "/" + name)) return dlld + "/" + name;
    return {};
}

}  // namespace

// True only when the name begins with the backend name and ':'; rfind from position 0 tests just
// the prefix.
bool IsOwnBackend(const std::string& device_name) {
    return device_name.rfind(std::string(kOwnBackend) + ":", 0) == 0;
}

void DeviceIds(const std::string& name, uint16_t& vid, uint16_t& pid) {
    // Each "0x" is tried as the vendor id, with the product id expected six characters on. For
    // "0x04a9:0x1912", at is 0, the separator ':' is at 6, "0x" is at 7, vid is read from 2 and
    // pid from 9.
    for (size_t at = name.find("0x"); at != std::string::npos; at = name.find("0x", at + 1)) {
        size_t second = at + 6;
        if (second + 2 < name.size() && (name[second] == ':' || name[second] == '_') &&
            name.compare(second + 1, 2, "0x") == 0 && ParseHex16(name, at + 2, vid) &&
            ParseHex16(name, second + 3, pid))
            return;
    }
    // No id pair was found: the hash's high 16 bits become vid and its low 16 bits become pid.
    uint32_t hash = NameHash(name);
    vid = static_cast<uint16_t>(hash >> 16);
    pid = static_cast<uint16_t>(hash);
}

// The list ends at its first null entry; a null list gives no devices. Entries without a name are
// skipped, and null vendor, model or type become empty.
std::vector<BridgeDevice> CopyDevices(const SANE_Device* const* list) {
    std::vector<BridgeDevice> devices;
    for (size_t i = 0; list && list[i]; ++i) {
        const SANE_Device& device = *list[i];
        if (!device.name || IsOwnBackend(device.name)) continue;
        BridgeDevice copy;
        copy.name = device.name;
        copy.vendor = device.vendor ? device.vendor : "";
        copy.model = device.model ? device.model : "";
        copy.type = device.type ? device.type : "";
        DeviceIds(copy.name, copy.vid, copy.pid);
        devices.push_back(std::move(copy));
    }
    return devices;
}

std::string FileListingOwnBackend(const char* config_dirs) {
    std::string dirs = config_dirs ? config_dirs : "";
    // An empty or null list, or one ending in ':', adds the system folder last. "/opt/sane:"
    // searches /opt/sane and then the system folder; "/opt/sane" searches only /opt/sane.
    bool with_system = dirs.empty() || dirs.back() == ':';
    for (std::string_view folder : jzutil::SplitWords(dirs, ":")) {
        std::string found = CheckFolder(std::string(folder));
        if (!found.empty()) return found;
    }
    return with_system ? CheckFolder(kSystemConfigDir) : std::string();
}

}  // namespace sanebridge
