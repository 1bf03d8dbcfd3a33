// Devices opened through sane_jzsane_open, in opening order. Used only from
// the host's calling thread, apart from the cancelled flag: sane_jzsane_cancel
// may come from another thread while a read is pending.
#pragma once

#include <scanner.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jzsane {

struct open_device {
    std::string name;
    SCANNERHANDLE driver_handle = nullptr;
    int32_t count = -1;  // sheets per start; -1 lets the driver scan until the feeder is empty
    // Set by a cancel, cleared by the next start: reads in between report
    // the cancel instead of an end of image.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

class OpenDeviceTable {
  public:
    void add(open_device device) { devices_.push_back(std::move(device)); }
    // First device with that driver handle, or null.
    const open_device* find(SCANNERHANDLE driver) const;
    std::optional<open_device> remove(SCANNERHANDLE driver);
    std::vector<open_device> take_all();

  private:
    std::vector<open_device> devices_;
};

}  // namespace jzsane
