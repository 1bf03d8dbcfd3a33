/*
 * Turns JSON into DeviceConfig values. ParseDevice starts from DefaultDevice, overrides the fields
 * the object gives and validates them, using ParseSource and ParseFaults for the nested parts.
 * LoadConfiguredDevices reads the list from the file named by SCANHOST_VSCANNER_DEVICES, or
 * returns the single default device when that variable is unset or empty. Errors come back as text
 * through an out parameter.
 */
#include "device_config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "driver_log.h"
#include "json.h"

namespace vscanner {
namespace {

// Accepts either a single number or an array of numbers and appends to out without clearing it.
// Non-number elements and a missing key add nothing. The cast truncates, so 2.9 becomes 2.
template <typename T>
void ReadList(const cJSON* object, const char* key, std::vector<T>& out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (cJSON_IsNumber(item)) {
        out.push_back(static_cast<T>(item->valuedouble));
    } else if (cJSON_IsArray(item)) {
        const cJSON* element = nullptr;
        cJSON_ArrayForEach(element, item) {
            if (cJSON_IsNumber(element)) out.push_back(static_cast<T>(element->valuedouble));
        }
    }
}

bool ParseSource(const cJSON* source, PageSourceConfig& out, std::string& error) {
    // A missing source keeps the caller's values unchanged.
    if (!source) return true;
    if (!cJSON_IsObject(source)) {
        error = "\"source\" must be an object";
        return false;
    }
    // An absent kind means generated pages. A folder source also needs a non-empty path.
    std::string kind = JsonString(source, "kind", "generated");
    if (kind == "folder") {
        out.folder = true;
        out.folder_path = JsonString(source, "path");
        if (out.folder_path.empty()) {
            error = "a folder source needs \"path\"";
            return false;
        }
    } else if (kind != "generated") {
        error = "unknown source kind '" + kind + "'";
        return false;
    }
    out.paper = JsonString(source, "paper", out.paper);
    ReadList(source, "rotate", out.rotate);
    // Every angle in the list is checked, so -90 and 270 pass but 45 fails the whole device.
    for (int angle : out.rotate) {
        if (angle % 90 != 0) {
            error = "\"rotate\" takes multiples of 90";
            return false;
        }
    }
    ReadList(source, "skew", out.skew);
    ReadList(source, "blank", out.blank_sides);
    out.blank_backs = JsonBool(source, "blank_backs", out.blank_backs);
    return true;
}

bool ParseFaults(const cJSON* faults, std::vector<PlannedFault>& out, std::string& error) {
    if (!faults) return true;
    if (!cJSON_IsArray(faults)) {
        error = "\"faults\" must be an array";
        return false;
    }
    const cJSON* fault = nullptr;
    cJSON_ArrayForEach(fault, faults) {
        PlannedFault planned;
        // A fault without "sheet" reads as 0, which the check below rejects. The kind is checked
        // first.
        planned.sheet = static_cast<int>(JsonNumber(fault, "sheet", 0));
        std::string kind = JsonString(fault, "kind");
        if (kind == "jam") {
            planned.kind = FaultKind::Jam;
        } else if (kind == "doublefeed") {
            planned.kind = FaultKind::DoubleFeed;
        } else {
            error = "fault kind must be \"jam\" or \"doublefeed\"";
            return false;
        }
        // On a bad entry, faults already appended stay in out. ParseDevice then discards the whole
        // device.
        if (planned.sheet < 1) {
            error = "fault \"sheet\" must be 1 or more";
            return false;
        }
        out.push_back(planned);
    }
    return true;
}

}  // namespace

DeviceConfig DefaultDevice() {
    DeviceConfig device;
    device.name = "JZ DS-520 USB";
    device.vendor = "JZ Imaging";
    device.model = "DS-520";
    device.type = "sheetfed scanner";
    device.vid = 0x3072;
    device.pid = 0x0520;
    device.pages_per_minute = 40;
    return device;
}

bool ParseDevice(const cJSON* object, DeviceConfig& out, std::string& error) {
    if (!cJSON_IsObject(object)) {
        error = "a device must be a JSON object";
        return false;
    }
    // Keys the object omits keep DefaultDevice's values. Only the name is required, and it must be
    // 1 to 255 bytes.
    DeviceConfig device = DefaultDevice();
    device.name = JsonString(object, "name");
    if (device.name.empty() || device.name.size() >= 256) {
        error = "a device needs a \"name\" of 1 to 255 bytes";
        return false;
    }
    device.vendor = JsonString(object, "vendor", device.vendor);
    device.model = JsonString(object, "model", device.model);
    device.type = JsonString(object, "type", device.type);
    device.vid = static_cast<uint16_t>(JsonNumber(object, "vid", device.vid));
    device.pid = static_cast<uint16_t>(JsonNumber(object, "pid", device.pid));
    // network defaults to false whatever the default device holds.
    device.network = JsonBool(object, "network", false);
    const cJSON* auth = cJSON_GetObjectItemCaseSensitive(object, "auth");
    // An auth object marks the device as needing credentials, and missing user or password fields
    // read as empty. Absent or false means no auth; any other value is an error.
    if (cJSON_IsObject(auth)) {
        device.requires_auth = true;
        device.user = JsonString(auth, "user");
        device.password = JsonString(auth, "password");
    } else if (auth && !cJSON_IsFalse(auth)) {
        error = "\"auth\" must be an object with \"user\" and \"password\"";
        return false;
    }
    device.pages_per_minute = JsonNumber(object, "speed", device.pages_per_minute);
    device.paper = static_cast<int>(JsonNumber(object, "paper", device.paper));
    device.reload = JsonBool(object, "reload", device.reload);
    // Both values are read first, then checked together, so either one being negative fails.
    if (device.pages_per_minute < 0 || device.paper < 0) {
        error = "\"speed\" and \"paper\" cannot be negative";
        return false;
    }
    if (!ParseSource(cJSON_GetObjectItemCaseSensitive(object, "source"), device.source, error))
        return false;
    if (!ParseFaults(cJSON_GetObjectItemCaseSensitive(object, "faults"), device.faults, error))
        return false;
    const cJSON* locked = cJSON_GetObjectItemCaseSensitive(object, "locked");
    const cJSON* title = nullptr;
    // String entries of "locked" are collected, and other entries are skipped.
    cJSON_ArrayForEach(title, locked) {
        if (cJSON_IsString(title)) device.locked.push_back(title->valuestring);
    }
    const cJSON* defaults = cJSON_GetObjectItemCaseSensitive(object, "defaults");
    // Defaults are kept as printed JSON text rather than parsed into fields.
    if (cJSON_IsObject(defaults)) device.defaults_json = PrintJson(defaults);
    // out is written only here, so a failed parse leaves the caller's value unchanged.
    out = std::move(device);
    return true;
}

std::vector<DeviceConfig> LoadConfiguredDevices() {
    const char* path = std::getenv("SCANHOST_VSCANNER_DEVICES");
    // An unset or empty variable yields exactly one device, the default.
    if (!path || !*path) return {DefaultDevice()};
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    JsonPtr root = ParseJson(text.str());
    // An unreadable file or invalid JSON gives an empty list, not the default device.
    if (!file || !root) {
        Log(3, "device file '%s' cannot be read or is not JSON", path);
        return {};
    }
    // The root may be the array itself or an object holding it under "devices". Each invalid entry
    // is logged and skipped, so the rest still load.
    const cJSON* list = cJSON_IsArray(root.get())
                            ? root.get()
                            : cJSON_GetObjectItemCaseSensitive(root.get(), "devices");
    std::vector<DeviceConfig> devices;
    const cJSON* object = nullptr;
    cJSON_ArrayForEach(object, list) {
        DeviceConfig device;
        std::string error;
        if (ParseDevice(object, device, error))
            devices.push_back(std::move(device));
        else
            Log(3, "device file '%s': %s", path, error.c_str());
    }
    return devices;
}

}  // namespace vscanner
