/*
 * Serves the scanner driver contract through the system SANE library. A single Bridge, never
 * destroyed, holds the SANE call table, open sessions keyed by counter-made handles, and the last
 * device list. Initialize starts SANE and a monitor thread that rescans and reports arrivals and
 * departures as events; Uninitialize stops the thread, shuts the sessions and exits SANE. lock_
 * guards the bridge state and SaneGate serialises SANE calls; when both are held, the gate is
 * always taken first. Credentials reach SANE's authorisation callback through a global that Open
 * fills just before sane_open.
 */
#include "bridge.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "bridge_events.h"
#include "driver_log.h"
#include "status_codes.h"

namespace sanebridge {
namespace {

// SCANHOST_SANE_RESCAN_MS overrides this value. Zero or less leaves only the first listing,
// because the monitor loop then never waits.
constexpr int kDefaultRescanMs = 3000;

// Credentials for the open in progress; SANE asks for them from inside
// sane_open, on the opening thread, under the SANE gate.
struct PendingLogin {
    std::string user;
    std::string password;
    std::string resource;
    // Tells Open whether SANE asked for credentials during the call; resource tells the caller
    // what to log in to.
    bool asked = false;
};
PendingLogin g_login;

void AskLogin(SANE_String_Const resource, SANE_Char* user, SANE_Char* password) {
    g_login.asked = true;
    g_login.resource = resource ? resource : "";
    // Copies are truncated to SANE's buffer sizes and always terminated. Outside an open, such as
    // during sane_init, the fields are empty, so SANE receives empty strings.
    std::snprintf(user, SANE_MAX_USERNAME_LEN, "%s", g_login.user.c_str());
    std::snprintf(password, SANE_MAX_PASSWORD_LEN, "%s", g_login.password.c_str());
}

int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    // Unset or empty variables give the fallback; text that is not a number gives 0.
    return text && *text ? std::atoi(text) : fallback;
}

void CopyText(char* field, const std::string& text) {
    // Truncates to 255 characters plus the terminator.
    std::snprintf(field, 256, "%s", text.c_str());
}

// Devices are matched by name alone, so a device whose vendor or model changes is neither reported
// as leaving nor as arriving.
bool SameDevice(const BridgeDevice& a, const BridgeDevice& b) { return a.name == b.name; }

bool Contains(const std::vector<BridgeDevice>& list, const BridgeDevice& device) {
    for (const BridgeDevice& entry : list)
        if (SameDevice(entry, device)) return true;
    return false;
}

}  // namespace

EventSink& Events() {
    // Never destroyed, like the bridge, so events can still be sent while the process exits.
    static EventSink* sink = new EventSink;
    return *sink;
}

Bridge& Bridge::Instance() {
    // Never destroyed: hosts may still call in while the process exits.
    static Bridge* bridge = new Bridge;
    return *bridge;
}

int Bridge::Initialize(jz_scanner_callback callback) {
    // Starts from a clean state, so a second Initialize first shuts every open session and exits
    // SANE.
    Uninitialize();
    Events().SetCallback(callback);
    if (LoadedBeneathABridge()) {
        // Our own backend, listed in the system SANE's configuration, loaded
        // us again: this copy serves no devices, so the bridge never recurses.
        vscanner::Log(2, "SANE bridge loaded beneath another bridge: it lists no devices");
        return JZ_SCANNER_OK;
    }
    std::string error;
    const SaneCalls* sane = SystemSane(error);
    if (!sane) {
        vscanner::Log(3, "SANE bridge: %s", error.c_str());
        return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
    }
    const std::string own = FileListingOwnBackend(std::getenv("SANE_CONFIG_DIR"));
    if (!own.empty())
        vscanner::Log(2,
                      "%s lists our own backend jzsane: the bridge leaves its devices out and "
                      "never opens them",
                      own.c_str());
    SANE_Int version = 0;
    SANE_Status status;
    {
        SaneGate gate(*sane);
        // AskLogin is registered here, so SANE can ask for credentials in later calls.
        status = sane->init(&version, AskLogin);
    }
    if (status != SANE_STATUS_GOOD) {
        vscanner::Log(3, "SANE bridge: sane_init failed with status %d", status);
        return DriverCode(status);
    }
    vscanner::Log(1, "SANE bridge initialised over SANE %d.%d.%d", SANE_VERSION_MAJOR(version),
                  SANE_VERSION_MINOR(version), SANE_VERSION_BUILD(version));
    // sane_ is set before the monitor starts, and the monitor's first Rescan must take lock_, so
    // it cannot run before this state is in place.
    std::lock_guard<std::mutex> guard(lock_);
    sane_ = sane;
    known_.clear();
    stopping_ = false;
    const int period = EnvInt("SCANHOST_SANE_RESCAN_MS", kDefaultRescanMs);
    // Any non-zero value makes each periodic rescan restart SANE while no session is open.
    const bool reinit = EnvInt("SCANHOST_SANE_REINIT", 0) != 0;
    monitor_ = std::thread([this, period, reinit] { Monitor(period, reinit); });
    return JZ_SCANNER_OK;
}

int Bridge::Uninitialize() {
    std::thread monitor;
    std::map<SCANNERHANDLE, std::shared_ptr<BridgeSession>> sessions;
    const SaneCalls* sane = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Setting stopping_ ends the monitor's wait. Moving everything out under the lock means
        // new calls see no SANE from here on.
        stopping_ = true;
        wake_.notify_all();
        monitor = std::move(monitor_);
        sessions.swap(sessions_);
        sane = std::exchange(sane_, nullptr);
        known_.clear();
    }
    // The join happens outside lock_, because the monitor needs that lock to wake and finish.
    if (monitor.joinable()) monitor.join();
    // Sessions are shut after the monitor has stopped and before sane_exit, while their SANE
    // handles are still valid.
    for (auto& [handle, session] : sessions) session->Shutdown();
    sessions.clear();
    if (sane) {
        SaneGate gate(*sane);
        sane->exit();
    }
    // The callback is cleared last, so events raised during shutdown still reach the host.
    Events().SetCallback(nullptr);
    return JZ_SCANNER_OK;
}

bool Bridge::ListDevices(bool local_only, std::vector<BridgeDevice>& devices) {
    const SaneCalls* sane;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sane = sane_;
    }
    // Before Initialize, or after Uninitialize, listing succeeds and leaves devices as given.
    if (!sane) return true;
    SaneGate gate(*sane);
    const SANE_Device** list = nullptr;
    if (sane->get_devices(&list, local_only ? SANE_TRUE : SANE_FALSE) != SANE_STATUS_GOOD)
        return false;
    // Copied while the gate is held: under the SANE standard, the returned list stays valid only
    // until the next SANE call.
    devices = CopyDevices(list);
    return true;
}

int Bridge::Enumerate(jz_scanner_device* array, int* count, int local_only) {
    if (!count) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::vector<BridgeDevice> devices;
    if (!ListDevices(local_only != 0, devices)) return JZ_SCANNER_ERR_IO;
    const int present = static_cast<int>(devices.size());
    // A null array or too small a count is a size query. With 3 devices and *count = 2, *count
    // becomes 3 and the call fails; with no devices, it succeeds.
    if (!array || *count < present) {
        *count = present;
        return present ? JZ_SCANNER_ERR_INSUFFICIENT_MEMORY : JZ_SCANNER_OK;
    }
    for (int i = 0; i < present; ++i) {
        jz_scanner_device& record = array[i];
        // Zeroes the whole record, so every text field ends in zeros after the copied text.
        std::memset(&record, 0, sizeof record);
        record.vid = devices[i].vid;
        record.pid = devices[i].pid;
        CopyText(record.name, devices[i].name);
        CopyText(record.vendor, devices[i].vendor);
        CopyText(record.model, devices[i].model);
        CopyText(record.type, devices[i].type);
    }
    *count = present;
    return JZ_SCANNER_OK;
}

int Bridge::Open(SCANNERHANDLE* handle, const char* name, int shared, const char* user,
                 const char* password, char* resource) {
    if (!handle || !name) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    if (IsOwnBackend(name)) {
        vscanner::Log(2, "open '%s' refused: our own backend is never driven through SANE", name);
        return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
    }
    const SaneCalls* sane;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sane = sane_;
        if (!sane) return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
        // A shared open skips this check. A non-shared open fails if any session already uses the
        // name.
        for (const auto& [open_handle, session] : sessions_)
            if (session->Name() == name && !shared) return JZ_SCANNER_ERR_DEVICE_BUSY;
    }
    std::shared_ptr<BridgeSession> session;
    SCANNERHANDLE made = nullptr;
    {
        SaneGate gate(*sane);
        // Set inside the gate, so AskLogin, called from within this sane_open, reads exactly these
        // credentials.
        g_login = PendingLogin{user ? user : "", password ? password : ""};
        SANE_Handle device = nullptr;
        SANE_Status status = sane->open(name, &device);
        // Cleared straight after the open, so the credentials do not linger into later SANE calls.
        const PendingLogin login = std::exchange(g_login, PendingLogin{});
        // Access denied is reported as an authorisation request only when SANE asked and named a
        // resource. Otherwise it falls through to the general status mapping.
        if (status == SANE_STATUS_ACCESS_DENIED && login.asked && !login.resource.empty()) {
            if (resource) std::snprintf(resource, 128, "%s", login.resource.c_str());
            vscanner::Log(2, "open '%s': authorisation required", name);
            return JZ_SCANNER_ERR_ACCESS_DENIED;
        }
        if (status != SANE_STATUS_GOOD) {
            vscanner::Log(2, "open '%s' failed: status %d", name, status);
            return DriverCode(status);
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Handles are successive counter values cast to pointers, and they are not reused
            // while the counter runs.
            made = reinterpret_cast<SCANNERHANDLE>(next_handle_++);
        }
        session = std::make_shared<BridgeSession>(made, name, *sane, device);
        // Listed while the gate is held: a re-initialisation of SANE checks
        // for open devices under it.
        std::lock_guard<std::mutex> guard(lock_);
        sessions_[made] = std::move(session);
    }
    *handle = made;
    vscanner::Log(1, "open '%s': handle %p", name, made);
    return JZ_SCANNER_OK;
}

int Bridge::Close(SCANNERHANDLE handle) {
    std::shared_ptr<BridgeSession> session;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = sessions_.find(handle);
        if (found == sessions_.end()) return JZ_SCANNER_ERR_INVALID_PARAMETER;
        session = std::move(found->second);
        sessions_.erase(found);
    }
    // Shut down outside lock_, so a slow device does not block other handles.
    session->Shutdown();
    vscanner::Log(1, "closed handle %p", handle);
    return JZ_SCANNER_OK;
}

std::shared_ptr<vscanner::ContractSession> Bridge::Session(SCANNERHANDLE handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = sessions_.find(handle);
    // The shared pointer keeps the session alive for the caller even if Close removes it
    // meanwhile.
    return found == sessions_.end() ? nullptr : found->second;
}

void Bridge::Monitor(int period_ms, bool reinit) {
    pthread_setname_np(pthread_self(), "jz-sane-monitor");
    // The first listing announces the devices present at start.
    Rescan(false);
    std::unique_lock<std::mutex> guard(lock_);
    // The wait returns true once stopping_ is set, which ends the loop; a timeout returns false
    // and triggers a rescan. The lock is dropped around Rescan because Rescan takes it itself.
    while (period_ms > 0 && !wake_.wait_for(guard, std::chrono::milliseconds(period_ms),
                                            [this] { return stopping_; })) {
        guard.unlock();
        Rescan(reinit);
        guard.lock();
    }
}

void Bridge::Rescan(bool reinit) {
    bool idle = true;
    const SaneCalls* sane;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sane = sane_;
        for (const auto& [handle, session] : sessions_) idle = idle && !session->Scanning();
    }
    // SANE backends read a device while it scans; a listing then may disturb it.
    if (!sane || !idle) return;
    std::vector<BridgeDevice> now;
    {
        SaneGate gate(*sane);
        bool none_open;
        {
            std::lock_guard<std::mutex> guard(lock_);
            none_open = sessions_.empty();
        }
        // SANE is restarted only with no session open, since sane_exit would close their device
        // handles.
        if (reinit && none_open) {
            sane->exit();
            SANE_Int version = 0;
            // A failed restart skips this listing; the next period tries again.
            if (sane->init(&version, AskLogin) != SANE_STATUS_GOOD) return;
        }
        const SANE_Device** list = nullptr;
        if (sane->get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD) return;
        now = CopyDevices(list);
    }
    std::vector<BridgeDevice> left, arrived;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Uninitialize may have begun during the listing, and then nothing is announced.
        if (stopping_) return;
        // Differences are found by name. Known {A, B} and now {B, C} give left {A} and arrived
        // {C}.
        for (const BridgeDevice& device : known_)
            if (!Contains(now, device)) left.push_back(device);
        for (const BridgeDevice& device : now)
            if (!Contains(known_, device)) arrived.push_back(device);
        known_ = now;
    }
    // Events go out after lock_ is released, so the host's callback may call back into the bridge.
    for (const BridgeDevice& d : left)
        Events().Device(JZ_SCANNER_EVENT_DEVICE_LEFT, d.name, d.vendor, d.model, d.type);
    for (const BridgeDevice& d : arrived)
        Events().Device(JZ_SCANNER_EVENT_DEVICE_ARRIVED, d.name, d.vendor, d.model, d.type);
}

}  // namespace sanebridge

namespace vscanner {

// Binds the driver contract to the bridge singleton.
ContractDriver& TheDriver() { return sanebridge::Bridge::Instance(); }

}  // namespace vscanner
