/*
 * Keeps the live state of each attached device behind one mutex: every public method takes lock_,
 * directly or through LoadPaper, and then works through ByName or ById, which expect the lock to
 * be held already. Arrive turns a configuration into a fresh State with a new id and a feeder
 * filled to the configured sheet count; Reset and Plug both go through it, so a replugged device
 * never reuses an old id. Feeder commands act by name, while the scan path acts by id:
 * PrepareStart once before a scan, then FeedSheet once per sheet.
 */
#include "device_registry.h"

#include "scanner.h"

namespace vscanner {

// Runs with lock_ held by Reset or Plug. paper and reload are read before the config is moved into
// state, since the move leaves device empty. next_id_ only grows, so ids stay unique for the
// registry's lifetime.
DeviceRegistry::State DeviceRegistry::Arrive(DeviceConfig device) {
    State state;
    state.id = next_id_++;
    state.paper = device.paper;
    state.reload = device.reload;
    state.config = std::move(device);
    return state;
}

// Drops every present device, so ids held by open sessions stop resolving; next_id_ is not reset,
// so new arrivals get new ids.
void DeviceRegistry::Reset(std::vector<DeviceConfig> devices) {
    std::lock_guard<std::mutex> guard(lock_);
    devices_.clear();
    for (DeviceConfig& device : devices) devices_.push_back(Arrive(std::move(device)));
}

bool DeviceRegistry::Plug(DeviceConfig device) {
    std::lock_guard<std::mutex> guard(lock_);
    // Feeder commands and Open look devices up by name and take the first match, so a second
    // device with the same name would be unreachable.
    if (ByName(device.name)) return false;
    devices_.push_back(Arrive(std::move(device)));
    return true;
}

bool DeviceRegistry::Unplug(const std::string& name, DeviceConfig& removed) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
        if (it->config.name == name) {
            // Copied before erase, because erase destroys the element the iterator points at.
            removed = it->config;
            devices_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<PresentDevice> DeviceRegistry::Present(bool local_only) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<PresentDevice> out;
    for (const State& state : devices_)
        if (!local_only || !state.config.network) out.push_back({state.id, state.config});
    return out;
}

bool DeviceRegistry::Find(const std::string& name, PresentDevice& out) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const State& state : devices_) {
        if (state.config.name == name) {
            // The copy carries the arrival id, so a later Alive call can tell whether this same
            // arrival is still present.
            out = {state.id, state.config};
            return true;
        }
    }
    return false;
}

bool DeviceRegistry::Alive(DeviceId id) const {
    std::lock_guard<std::mutex> guard(lock_);
    return ById(id) != nullptr;
}

bool DeviceRegistry::LoadPaper(const std::string& name, int sheets) {
    std::lock_guard<std::mutex> guard(lock_);
    State* state = ByName(name);
    if (!state) return false;
    state->paper = sheets;
    // A manual load turns auto reload off: after LoadPaper(name, 3) and three fed sheets,
    // PrepareStart reports no paper instead of refilling, until another load.
    state->reload = false;
    return true;
}

bool DeviceRegistry::EmptyFeeder(const std::string& name) { return LoadPaper(name, 0); }

bool DeviceRegistry::ArmFault(const std::string& name, FaultKind kind) {
    std::lock_guard<std::mutex> guard(lock_);
    State* state = ByName(name);
    if (!state) return false;
    (kind == FaultKind::Jam ? state->jam_next : state->double_next) = true;
    return true;
}

bool DeviceRegistry::SetCover(const std::string& name, bool open) {
    std::lock_guard<std::mutex> guard(lock_);
    State* state = ByName(name);
    if (!state) return false;
    state->cover_open = open;
    return true;
}

// Checks run in order: a gone device gives an I/O error, then an open cover, then paper. An empty
// feeder with reload set is refilled here, so a 50-sheet device scanned empty starts its next scan
// with 50 sheets again.
int DeviceRegistry::PrepareStart(DeviceId id) {
    std::lock_guard<std::mutex> guard(lock_);
    State* state = ById(id);
    if (!state) return JZ_SCANNER_ERR_IO;
    if (state->cover_open) return JZ_SCANNER_ERR_DEVICE_COVER_OPENNED;
    if (state->paper == 0 && state->reload) state->paper = state->config.paper;
    if (state->paper == 0) return JZ_SCANNER_ERR_DEVICE_NO_PAPER;
    return JZ_SCANNER_OK;
}

FeedResult DeviceRegistry::FeedSheet(DeviceId id, bool detect_double_feed) {
    std::lock_guard<std::mutex> guard(lock_);
    State* state = ById(id);
    if (!state) return FeedResult::Gone;
    if (state->cover_open) return FeedResult::CoverOpen;
    if (state->paper == 0) return FeedResult::Empty;
    // The sheet number is taken even for a sheet that then jams, so a planned fault for sheet 3
    // hits the third sheet pulled whatever happened to the first two.
    int number = ++state->sheets_fed;
    --state->paper;
    bool jam = state->jam_next;
    bool double_feed = state->double_next;
    for (const PlannedFault& fault : state->config.faults) {
        if (fault.sheet == number) (fault.kind == FaultKind::Jam ? jam : double_feed) = true;
    }
    // Cleared whatever the outcome, so one ArmFault affects exactly one sheet.
    state->jam_next = false;
    state->double_next = false;
    // A jam wins over a double feed on the same sheet; the jammed sheet has already left the
    // feeder count.
    if (jam) return FeedResult::Jam;
    if (double_feed) {
        // The second sheet also leaves the feeder unless none is left; with detection off the call
        // still reports a plain sheet. With 5 sheets and a double feed, 3 remain either way.
        if (state->paper > 0) --state->paper;
        if (detect_double_feed) return FeedResult::DoubleFeed;
    }
    return FeedResult::Sheet;
}

bool DeviceRegistry::PaperReady(DeviceId id) const {
    std::lock_guard<std::mutex> guard(lock_);
    const State* state = ById(id);
    // True also for an empty feeder that reloads, matching PrepareStart's refill rule.
    return state && (state->paper > 0 || state->reload);
}

int DeviceRegistry::SheetsFed(DeviceId id) const {
    std::lock_guard<std::mutex> guard(lock_);
    const State* state = ById(id);
    return state ? state->sheets_fed : 0;
}

// None of these lookups locks; callers must hold lock_. The pointers point into devices_ and go
// stale after any push_back or erase.
DeviceRegistry::State* DeviceRegistry::ByName(const std::string& name) {
    for (State& state : devices_)
        if (state.config.name == name) return &state;
    return nullptr;
}

DeviceRegistry::State* DeviceRegistry::ById(DeviceId id) {
    for (State& state : devices_)
        if (state.id == id) return &state;
    return nullptr;
}

const DeviceRegistry::State* DeviceRegistry::ById(DeviceId id) const {
    for (const State& state : devices_)
        if (state.id == id) return &state;
    return nullptr;
}

// Made on the first call and never destroyed, so it stays usable while the process exits. The
// device file is read only here, so later driver initialisations reuse the same devices and feeder
// state.
DeviceRegistry& Registry() {
    static DeviceRegistry* registry = [] {
        auto* made = new DeviceRegistry;
        made->Reset(LoadConfiguredDevices());
        return made;
    }();
    return *registry;
}

}  // namespace vscanner
