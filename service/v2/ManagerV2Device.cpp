// Devices and their parameters. The SANE events arrive on the backend's threads;
// threads and lock order: core/THREADS.md.
#include <algorithm>
#include <cstdio>

#include "core/PumpMessages.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

// Both pointers change under one lock, so a backend thread reading them under that lock never sees
// one new receiver and one old.
void ManagerV2::SetReceivers(DeviceEventReceiver* device, ScannedImageReceiver* image) {
    JzLockGuard guard(lock_);
    image_receiver_ = image;
    device_receiver_ = device;
}

// Returns a copy taken under the lock, for use after the lock is released.
ClientSession ManagerV2::session() const {
    JzLockGuard guard(lock_);
    return session_;
}

void ManagerV2::SetDeviceIden(std::optional<std::string> iden) {
    JzLockGuard guard(lock_);
    session_.device_iden = std::move(iden);
}

void ManagerV2::SetScanRequest(const ScanRequest& request) {
    JzLockGuard guard(lock_);
    session_.scan = request;
}

void ManagerV2::ResetScanRequest() { SetScanRequest(ScanRequest()); }

void ManagerV2::SetClientOptions(const ClientOptions& options) {
    JzLockGuard guard(lock_);
    session_.options = options;
}

void ManagerV2::ResetSession() {
    JzLockGuard guard(lock_);
    session_ = ClientSession();
}

int ManagerV2::InitDevice(std::string* err) {
    *err = ErrorText();
    // host_ gets this manager as its event sink, so arrivals, notices, pages and auth requests
    // from then on come to the overrides in this class.
    if (host_.Init(this) != 0) return -1;
    err->clear();
    return 0;
}

int ManagerV2::DeinitDevice(std::string* err) {
    *err = ErrorText();
    if (!host_.initialised()) return -1;
    std::string ignored;
    // Any running scan is stopped and waited for before the backend exits. The known names are
    // then dropped, so the list starts empty after a later InitDevice.
    StopScan(&ignored);
    host_.Exit();
    {
        JzLockGuard guard(lock_);
        known_devices_.clear();
    }
    err->clear();
    return 0;
}

int ManagerV2::GetDeviceNameList(std::vector<std::string>* names, std::string* err) {
    *err = ErrorText();
    names->clear();
    if (!host_.initialised()) return -1;
    // The list is filled by arrival and removal events, not by a query to the backend.
    JzLockGuard guard(lock_);
    *names = known_devices_;
    err->clear();
    return 0;
}

int ManagerV2::OpenDevice(const std::string& name, const DeviceLogin& login, std::string* err) {
    *err = ErrorText();
    {
        JzLockGuard guard(lock_);
        // OnAuthRequest reads pending_login_ while Open runs on this thread. It is cleared right
        // after, so a later request gets empty credentials.
        pending_login_ = login;
    }
    // A device that asks for authorisation does so inside this call, on this thread.
    const int opened = host_.Open(name);
    {
        JzLockGuard guard(lock_);
        pending_login_ = {};
    }
    if (opened != 0) return -1;
    err->clear();
    return 0;
}

int ManagerV2::CloseDevice(std::string* err) {
    *err = ErrorText();
    if (!host_.open()) return -1;
    std::string ignored;
    // A scan on the device is stopped and waited for before the device is closed.
    StopScan(&ignored);
    host_.Close();
    err->clear();
    return 0;
}

void ManagerV2::OnDeviceLeft(const std::string& name) {
    std::string ignored;
    // When the name belongs to another device, or no device is open, nothing changes.
    if (host_.open() && name == host_.name()) CloseDevice(&ignored);
}

int ManagerV2::SetDeviceParams(const std::vector<DeviceParam>& params, std::string* err) {
    *err = ErrorText();
    // Parameters are refused while a scan runs or when no device is open.
    if (!host_.open() || scanning_) return -1;
    int ret = host_.SetParams(params);
    if (ret == 0) err->clear();
    return ret;
}

int ManagerV2::ResetDeviceParams(std::string* err) {
    *err = ErrorText();
    if (!host_.open() || scanning_) return -1;
    int ret = host_.ResetParams();
    if (ret == 0) err->clear();
    return ret;
}

// The receiver gets the session under the same lock that SetScanRequest and ResetSession take, so
// the session cannot change in the middle of an event.
void ManagerV2::NotifyDevice(DeviceEventKind kind, const std::string& text, bool flag) {
    JzLockGuard guard(lock_);
    if (device_receiver_) device_receiver_->OnDeviceEvent(session_, kind, text, flag);
}

void ManagerV2::OnDeviceArrived(const std::string& name) {
    JzLockGuard guard(lock_);
    known_devices_.push_back(name);
    if (device_receiver_) device_receiver_->OnDeviceEvent(session_, kDeviceArrived, name, false);
}

void ManagerV2::OnDeviceRemoved(const std::string& name) {
    // The close itself runs later through the DeviceLeft message, which OnDeviceLeft handles. Here
    // only the known list and the client are updated.
    PostOwned(pump_, DeviceLeft, std::make_unique<DeviceLeftMsg>(DeviceLeftMsg{this, name}));
    JzLockGuard guard(lock_);
    // Only the first matching name is removed, so a name that arrived twice stays listed once.
    auto it = std::find(known_devices_.begin(), known_devices_.end(), name);
    if (it != known_devices_.end()) known_devices_.erase(it);
    if (device_receiver_) device_receiver_->OnDeviceEvent(session_, kDeviceRemoved, name, false);
}

void ManagerV2::OnDeviceNotice(SaneNotice kind, const std::string& text, bool flag) {
    // kWorking becomes kScanWorking, kError becomes kErrorMessage, and any other notice becomes
    // kStatusMessage; DeviceEvents sends nothing for the last two.
    NotifyDevice(kind == SaneNotice::kWorking ? kScanWorking
                 : kind == SaneNotice::kError ? kErrorMessage
                                              : kStatusMessage,
                 text, flag);
}

void ManagerV2::OnAuthRequest(sane_auth_request& request) {
    JzLockGuard guard(lock_);
    // snprintf cuts each value to its fixed buffer and ends it with a NUL; outside OpenDevice both
    // values are empty strings.
    std::snprintf(request.user_name, sizeof request.user_name, "%s", pending_login_.user.c_str());
    std::snprintf(request.password, sizeof request.password, "%s", pending_login_.password.c_str());
}

}  // namespace ver_2
