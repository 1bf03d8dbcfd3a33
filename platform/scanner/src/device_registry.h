// The devices attached to the machine and the state of their feeders. It
// outlives driver initialisations, as hardware does: a device plugged in
// stays plugged across jz_scanner_uninitialize / jz_scanner_initialize.
//
// Locking: one mutex guards everything; every method takes it briefly and
// never calls out while holding it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "device_config.h"

namespace vscanner {

// Identifies one arrival of a device: replugging a device gives a new id, so
// sessions opened on the old arrival see it as gone.
using DeviceId = uint64_t;

enum class FeedResult { Sheet, Empty, Jam, DoubleFeed, CoverOpen, Gone };

struct PresentDevice {
    DeviceId id = 0;
    DeviceConfig config;
};

class DeviceRegistry {
  public:
    // Replaces every device by the configured ones (all present, feeders full).
    void Reset(std::vector<DeviceConfig> devices);
    // false when a device of that name is already present.
    bool Plug(DeviceConfig device);
    // false when no device of that name is present.
    bool Unplug(const std::string& name, DeviceConfig& removed);
    std::vector<PresentDevice> Present(bool local_only) const;
    bool Find(const std::string& name, PresentDevice& out) const;
    bool Alive(DeviceId id) const;

    // Feeder commands (from the control channel); false for an unknown name.
    bool LoadPaper(const std::string& name, int sheets);
    bool EmptyFeeder(const std::string& name);
    bool ArmFault(const std::string& name, FaultKind kind);
    bool SetCover(const std::string& name, bool open);

    // JZ_SCANNER_OK when a scan may begin (refilling an empty feeder that
    // reloads), else the driver code that refuses it.
    int PrepareStart(DeviceId id);
    // Takes the next sheet. An undetected double feed scans as one sheet and
    // silently swallows the one behind it, as a real feeder would.
    FeedResult FeedSheet(DeviceId id, bool detect_double_feed);
    bool PaperReady(DeviceId id) const;
    int SheetsFed(DeviceId id) const;

  private:
    struct State {
        DeviceId id = 0;
        DeviceConfig config;
        int paper = 0;
        bool reload = true;
        bool cover_open = false;
        bool jam_next = false;
        bool double_next = false;
        int sheets_fed = 0;
    };
    State* ByName(const std::string& name);
    State* ById(DeviceId id);
    const State* ById(DeviceId id) const;
    State Arrive(DeviceConfig device);

    mutable std::mutex lock_;
    std::vector<State> devices_;
    DeviceId next_id_ = 1;
};

// The process-wide registry, filled from the device file on first use.
DeviceRegistry& Registry();

}  // namespace vscanner
