/*
 * Implements the driver entry points over one Driver that is never destroyed: Initialize installs
 * the host callback, makes sure the device registry exists and starts a DeviceMonitor; Open and
 * Close add and remove ScanSession objects in a table keyed by handle; Uninitialize tears all of
 * this down. Device arrivals and departures reach the host through Arrived and Left, which forward
 * to the event sink. Sessions are held by shared_ptr, so a caller holding one from Session keeps
 * it alive after Close removes it. A scan thread that Close gets back still joinable is parked in
 * unjoined_ and joined at the next Uninitialize.
 */
#include "driver.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "device_registry.h"
#include "driver_log.h"

namespace vscanner {
namespace {

// Assumes a 256-byte field; snprintf cuts longer text and always terminates it.
void CopyText(char* field, const std::string& text) {
    std::snprintf(field, 256, "%s", text.c_str());
}

// Skips threads already joined or detached. Joining the calling thread itself would throw a
// deadlock error, so that one is detached instead.
void JoinAll(std::vector<std::thread>& threads) {
    for (std::thread& thread : threads) {
        if (!thread.joinable()) continue;
        // Only a host breaking the callback rules gets here from such a thread.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

}  // namespace

Driver& Driver::Instance() {
    // Never destroyed: hosts may still call in while the process exits.
    static Driver* driver = new Driver;
    return *driver;
}

ContractDriver& TheDriver() { return Driver::Instance(); }

// Uninitialize runs first, so a repeated Initialize closes every session and drops the old monitor
// before the new callback is set. Registry() is called here so the device file is read before the
// monitor is made.
int Driver::Initialize(jz_scanner_callback callback) {
    Uninitialize();
    sink_.SetCallback(callback);
    Registry();
    std::lock_guard<std::mutex> guard(lock_);
    monitor_ = std::make_unique<DeviceMonitor>(*this);
    Log(1, "driver initialised");
    return JZ_SCANNER_OK;
}

int Driver::Uninitialize() {
    // The monitor and the session table are moved out under the lock, so the monitor reset and the
    // session shutdowns below run with lock_ released.
    std::unique_ptr<DeviceMonitor> monitor;
    std::map<SCANNERHANDLE, std::shared_ptr<ScanSession>> sessions;
    std::vector<std::thread> unjoined;
    {
        std::lock_guard<std::mutex> guard(lock_);
        monitor = std::move(monitor_);
        sessions.swap(sessions_);
    }
    monitor.reset();
    for (auto& [handle, session] : sessions) unjoined.push_back(session->Shutdown());
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Threads parked by earlier Close calls are gathered too, so every scan thread is joined
        // before the callback is cleared.
        for (std::thread& thread : unjoined_) unjoined.push_back(std::move(thread));
        unjoined_.clear();
    }
    JoinAll(unjoined);
    // Cleared last, once every thread that could raise an event has ended.
    sink_.SetCallback(nullptr);
    return JZ_SCANNER_OK;
}

int Driver::Enumerate(jz_scanner_device* array, int* count, int local_only) {
    if (!count) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::vector<PresentDevice> devices = Registry().Present(local_only != 0);
    int present = static_cast<int>(devices.size());
    // Size query: with no array or too small a count, *count gets the number needed and the call
    // fails with insufficient memory, unless there are no devices. With *count 1 and 3 devices
    // present, *count becomes 3.
    if (!array || *count < present) {
        *count = present;
        return present ? JZ_SCANNER_ERR_INSUFFICIENT_MEMORY : JZ_SCANNER_OK;
    }
    for (int i = 0; i < present; ++i) {
        const DeviceConfig& config = devices[i].config;
        jz_scanner_device& record = array[i];
        // Zeroed first, so fields not set below read as zero.
        std::memset(&record, 0, sizeof record);
        record.vid = config.vid;
        record.pid = config.pid;
        CopyText(record.name, config.name);
        CopyText(record.vendor, config.vendor);
        CopyText(record.model, config.model);
        CopyText(record.type, config.type);
    }
    *count = present;
    return JZ_SCANNER_OK;
}

int Driver::Open(SCANNERHANDLE* handle, const char* name, int shared, const char* user,
                 const char* password, char* resource) {
    if (!handle || !name) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    PresentDevice device;
    if (!Registry().Find(name, device)) return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
    const DeviceConfig& config = device.config;
    // A device needing authorisation refuses a missing or mismatched user or password; resource,
    // if given, is assumed to hold 128 bytes and gets a resource text built from the device name.
    if (config.requires_auth &&
        (!user || !password || config.user != user || config.password != password)) {
        if (resource) std::snprintf(resource, 128, "vscanner://%s", config.name.c_str());
        Log(2, "open '%s': authorisation required", name);
        return JZ_SCANNER_ERR_ACCESS_DENIED;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // An exclusive open fails while any session on this arrival exists, even a shared one; a
    // shared open passes whatever sessions exist.
    for (const auto& [open_handle, session] : sessions_) {
        if (session->Device() == device.id && !shared) return JZ_SCANNER_ERR_DEVICE_BUSY;
    }
    // Handles are sequential integers cast to the handle type, not addresses; each Open takes the
    // next one, so a closed handle is not handed out again.
    SCANNERHANDLE made = reinterpret_cast<SCANNERHANDLE>(next_handle_++);
    // The session gets its own copy of the device, including its arrival id, plus the shared sink.
    sessions_[made] = std::make_shared<ScanSession>(made, std::move(device), sink_);
    *handle = made;
    Log(1, "open '%s': handle %p", name, made);
    return JZ_SCANNER_OK;
}

int Driver::Close(SCANNERHANDLE handle) {
    std::shared_ptr<ScanSession> session;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = sessions_.find(handle);
        if (found == sessions_.end()) return JZ_SCANNER_ERR_INVALID_PARAMETER;
        // Taken out of the table under the lock; Shutdown then runs with the lock released.
        session = std::move(found->second);
        sessions_.erase(found);
    }
    std::thread unjoined = session->Shutdown();
    // A still-joinable thread is parked rather than joined, so Close does not block on it;
    // Uninitialize joins it.
    if (unjoined.joinable()) {
        std::lock_guard<std::mutex> guard(lock_);
        unjoined_.push_back(std::move(unjoined));
    }
    Log(1, "closed handle %p", handle);
    return JZ_SCANNER_OK;
}

// Returns a shared owner, so the session outlives a concurrent Close while the caller holds it; an
// unknown handle gives null.
std::shared_ptr<ContractSession> Driver::Session(SCANNERHANDLE handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = sessions_.find(handle);
    return found == sessions_.end() ? nullptr : found->second;
}

// DeviceEvents hook; the monitor is given *this at Initialize. Device events carry the device's
// name, vendor, model and type through sink_.
void Driver::Arrived(const DeviceConfig& device) {
    sink_.Device(JZ_SCANNER_EVENT_DEVICE_ARRIVED, device.name, device.vendor, device.model,
                 device.type);
}

void Driver::Left(const DeviceConfig& device) {
    sink_.Device(JZ_SCANNER_EVENT_DEVICE_LEFT, device.name, device.vendor, device.model,
                 device.type);
}

}  // namespace vscanner
