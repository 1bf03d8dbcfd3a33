/*
 * Keeps the order Init, Open, Close, Exit, with at most one device open. Every parameter change
 * ends with RefreshParams, which re-reads the device and overwrites the stored rows, so params_
 * and device_params follow the device.
 */
#include "device/SaneHost.h"

#include "JzBase.h"
#include "core/util/CodePage.h"

int SaneHost::Init(SaneEventSink* sink) {
    if (initialised_ || api_.Init(DeliverSaneEvent, sink) != SANE_STATUS_GOOD) return -1;
    initialised_ = true;
    return 0;
}

void SaneHost::Exit() {
    if (!initialised_) return;
    Close();
    api_.Exit();
    initialised_ = false;
}

int SaneHost::Open(const std::string& name) {
    if (!initialised_ || open()) return -1;
    SANE_Handle handle = nullptr;
    if (api_.Open(name.c_str(), &handle) != SANE_STATUS_GOOD) return -1;
    device_ = {&api_, handle};
    // Stored values are applied before the first read, and their result is ignored, so a missing
    // or refused setting does not stop the open.
    ApplyDeviceParams(device_, LoadDeviceParams(db_));
    name_ = name;
    RefreshParams();
    JzBase_WriteInfo(8, "open device success, name=%s", Utf8ToSystem(name).c_str());
    return 0;
}

void SaneHost::Close() {
    if (!open()) return;
    api_.Close(device_.handle);
    device_ = {};
    name_.clear();
    params_.clear();
}

void SaneHost::RefreshParams() {
    if (ReadDeviceParams(device_, &params_) == 0) SaveDeviceParams(db_, params_);
}

int SaneHost::SetParams(const std::vector<DeviceParam>& params) {
    int ret = ApplyDeviceParams(device_, params);
    RefreshParams();
    return ret;
}

int SaneHost::ResetParams() {
    int ret = PressResetButton(device_);
    RefreshParams();
    return ret;
}
