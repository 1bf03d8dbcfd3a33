// The host side of the SANE backend that every protocol's manager uses: the
// backend initialised with an event sink, at most one open device, its
// parameters read and set by title and kept in device_params so that the next
// device opened gets them again. Service thread only (core/THREADS.md); the
// events reach the sink on the backend's threads.
#pragma once

#include <string>
#include <vector>

#include "device/DeviceParams.h"
#include "device/SaneApi.h"
#include "device/SaneEvents.h"
#include "store/Database.h"

class SaneHost {
  public:
    SaneHost(SaneApi& api, Database& db) : api_(api), db_(db) {}
    SaneHost(const SaneHost&) = delete;
    SaneHost& operator=(const SaneHost&) = delete;

    // -1 when already initialised or the backend refuses.
    int Init(SaneEventSink* sink);
    // Closes the open device first; the caller has stopped its scan.
    void Exit();
    bool initialised() const { return initialised_; }

    // Opens the device, applies the stored parameters and reads them back;
    // -1 when not initialised, a device is open already, or the open fails.
    int Open(const std::string& name);
    void Close();
    bool open() const { return device_.handle != nullptr; }
    const std::string& name() const { return name_; }

    const std::vector<DeviceParamGroup>& params() const { return params_; }
    // Both re-read the parameters afterwards; the result is that of the change.
    int SetParams(const std::vector<DeviceParam>& params);
    int ResetParams();

    SANE_Status Start() { return api_.Start(device_.handle); }
    void Cancel() { api_.Cancel(device_.handle); }

  private:
    void RefreshParams();

    SaneApi& api_;
    Database& db_;
    bool initialised_ = false;
    SaneDevice device_;
    std::string name_;
    std::vector<DeviceParamGroup> params_;
};
