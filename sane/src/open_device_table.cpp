/*
 * Lookup, removal and draining of the open-device list, each matching devices by driver handle.
 */
#include "open_device_table.h"

#include <algorithm>

namespace jzsane {

const open_device* OpenDeviceTable::find(SCANNERHANDLE driver) const {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [driver](const open_device& d) { return d.driver_handle == driver; });
    return it == devices_.end() ? nullptr : &*it;
}

std::optional<open_device> OpenDeviceTable::remove(SCANNERHANDLE driver) {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [driver](const open_device& d) { return d.driver_handle == driver; });
    if (it == devices_.end()) return std::nullopt;
    // The entry is moved out before erasing, so the caller receives the device's name and cancel
    // flag intact.
    open_device removed = std::move(*it);
    devices_.erase(it);
    return removed;
}

std::vector<open_device> OpenDeviceTable::take_all() {
    std::vector<open_device> all;
    // Swapping hands over every device and leaves the table empty.
    all.swap(devices_);
    return all;
}

}  // namespace jzsane
