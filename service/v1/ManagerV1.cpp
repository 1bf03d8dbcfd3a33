// Construction, the open device and its settings, the SANE events and the
// single-file uploads.
#include "v1/ManagerV1.h"

#include "core/PumpMessages.h"
#include "core/util/CodePage.h"
#include "files/upload/Upload.h"
#include "v1/LegacyOptions.h"

namespace ver_1 {

// The upload limits are read once here and serve every later upload. device_.api is set before
// Init, which registers this object as the backend's event sink, so events may arrive from then
// on.
ManagerV1::ManagerV1(JzPump pump, SaneApi& sane)
    : pump_(pump), sane_(sane), limits_(upload::ReadUploadLimits()) {
    device_.api = &sane_;
    sane_.Init(DeliverSaneEvent, static_cast<SaneEventSink*>(this));
}

// The device is closed, which stops any scan, while the backend is still initialised; Exit comes
// last.
ManagerV1::~ManagerV1() {
    CloseDevice();
    sane_.Exit();
}

void ManagerV1::SetReceivers(LegacyEventReceiver* events, LegacyImageReceiver* images) {
    JzLockGuard guard(lock_);
    event_receiver_ = events;
    image_receiver_ = images;
}

void ManagerV1::ClearReceivers(LegacyEventReceiver* events, LegacyImageReceiver* images) {
    JzLockGuard guard(lock_);
    if (event_receiver_ == events) event_receiver_ = nullptr;
    if (image_receiver_ == images) image_receiver_ = nullptr;
}

bool ManagerV1::GetDevices(std::vector<std::string>* names) {
    names->clear();
    // While scanning, the answer is false with the list left empty.
    if (scanning_) return false;
    const SANE_Device** list = nullptr;
    // SANE_TRUE asks the backend for local devices only. The list ends at a null entry, and
    // entries without a name are skipped.
    if (sane_.GetDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return false;
    for (size_t i = 0; list[i]; ++i)
        if (list[i]->name) names->push_back(list[i]->name);
    return true;
}

void ManagerV1::OnDeviceArrivedMsg(const std::string& name) {
    // Only one device is open at a time: an arrival while a name or handle is held is ignored. The
    // stored settings for the new device go through SetParams, which saves them back and writes
    // them to the device.
    if (!device_name_.empty() || device_.handle) return;
    SANE_Handle handle = nullptr;
    if (sane_.Open(name.c_str(), &handle) != SANE_STATUS_GOOD) return;
    device_.handle = handle;
    device_name_ = name;
    LegacyParams params;
    LoadParams(&params, name);
    SetParams(params);
}

void ManagerV1::OnDeviceLeftMsg(const std::string& name) {
    if (device_.handle && name == device_name_) CloseDevice();
}

// The scan is stopped before the settings are reset and the handle is closed. ResetParams keeps
// the device field.
void ManagerV1::CloseDevice() {
    if (!device_.handle) return;
    StopScan();
    ResetParams(&settings_);
    sane_.Close(device_.handle);
    device_.handle = nullptr;
    device_name_.clear();
}

// out is reset first, so a refusal while scanning yields defaults. Without a device the last
// settings come back with false. With a device, its current values are read into settings_, saved
// to config1.ini and returned.
bool ManagerV1::GetParams(LegacyParams* out) {
    *out = LegacyParams();
    if (scanning_) return false;
    if (!device_.handle) {
        *out = settings_;
        return false;
    }
    settings_.device = device_name_;
    ReadParamsFromDevice(device_, &settings_);
    SaveParams(settings_, device_name_);
    *out = settings_;
    return true;
}

// The settings are kept and saved whenever a device name is known, even without a handle. A false
// result then only means the device itself was not written.
bool ManagerV1::SetParams(const LegacyParams& params) {
    if (scanning_) return false;
    settings_ = params;
    if (!device_name_.empty()) SaveParams(settings_, device_name_);
    if (!device_.handle) return false;
    WriteParamsToDevice(device_, settings_);
    return true;
}

void ManagerV1::Notify(int code, const std::string& text, bool flag) {
    JzLockGuard guard(lock_);
    if (event_receiver_) event_receiver_->OnLegacyEvent(code, text, flag);
}

// Runs on a backend thread. The change is posted to the pump so that OnDeviceArrivedMsg runs on
// the service thread. The receiver is told at once, under the lock.
void ManagerV1::OnDeviceArrived(const std::string& name) {
    PostOwned(pump_, LegacyDeviceArrived,
              std::make_unique<LegacyDeviceMsg>(LegacyDeviceMsg{this, name}));
    Notify(kLegacyDeviceArrived, name, false);
}

void ManagerV1::OnDeviceRemoved(const std::string& name) {
    PostOwned(pump_, LegacyDeviceLeft,
              std::make_unique<LegacyDeviceMsg>(LegacyDeviceMsg{this, name}));
    Notify(kLegacyDeviceRemoved, name, false);
}

void ManagerV1::OnDeviceNotice(SaneNotice kind, const std::string& text, bool flag) {
    switch (kind) {
        case SaneNotice::kStatus:
            Notify(kLegacyStatus, text, false);
            break;
        case SaneNotice::kError:
            Notify(kLegacyError, text, flag);
            break;
        case SaneNotice::kWorking:
            Notify(kLegacyWorking, text, false);
            break;
    }
}

void ManagerV1::OnScanEnded(const std::string& message, bool failed) {
    // Any event stored in scan_finished_ at this moment is signalled before the pump message is
    // posted.
    if (JzEvent finished = scan_finished_.load()) JzBase_SetEvent(finished);
    PostOwned(pump_, LegacyScanFinished, std::make_unique<ScanFinishedMsg>(ScanFinishedMsg{this}));
    Notify(kLegacyScanFinished, message, failed);
}

bool ManagerV1::HttpUploadFile(const std::string& local, const std::string& url,
                               const std::string& remote_name) {
    return upload::HttpUploadFile(local, url, remote_name, limits_) == 0;
}

bool ManagerV1::FtpUploadFile(const std::string& local, const std::string& host, int port,
                              const std::string& folder, const std::string& user,
                              const std::string& password) {
    char name[256] = {};
    // With name n from JzBase_GetFileName, the folder "/images" or "/images/" gives the remote
    // path "/images/n", and an empty folder gives "/n".
    if (JzBase_GetFileName(local.c_str(), name, sizeof name) != 0) return false;
    std::string remote = folder;
    if (remote.empty() || remote.back() != '/') remote += "/";
    remote += name;
    return upload::FtpUploadFile(upload::FtpTarget{user, password, host, port}, local, remote,
                                 limits_) == 0;
}

}  // namespace ver_1
