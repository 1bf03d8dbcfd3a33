// The bridge's process-wide state: the system SANE, the open sessions and
// the device monitor.
//
// The monitor announces the devices present at start, then re-enumerates
// SANE's devices every SCANHOST_SANE_RESCAN_MS milliseconds (default 3000; 0
// turns that off) while no scan runs, and reports devices that appeared or
// went away. With SCANHOST_SANE_REINIT=1 it first
// re-initialises SANE whenever no device is open, for backends that learn
// their devices only when initialised.
//
// `lock_` guards the session table and the monitor's device list; it is never
// held while an event is delivered, a thread is joined or SANE is called.
// Uninitialize returns once every thread the bridge started has ended.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge_session.h"
#include "contract_driver.h"
#include "device_list.h"
#include "system_sane.h"

namespace sanebridge {

class Bridge : public vscanner::ContractDriver {
  public:
    static Bridge& Instance();

    int Initialize(jz_scanner_callback callback) override;
    int Uninitialize() override;
    int Enumerate(jz_scanner_device* array, int* count, int local_only) override;
    int Open(SCANNERHANDLE* handle, const char* name, int shared, const char* user,
             const char* password, char* resource) override;
    int Close(SCANNERHANDLE handle) override;
    std::shared_ptr<vscanner::ContractSession> Session(SCANNERHANDLE handle) override;

  private:
    bool ListDevices(bool local_only, std::vector<BridgeDevice>& devices);
    void Monitor(int period_ms, bool reinit);
    void Rescan(bool reinit);

    const SaneCalls* sane_ = nullptr;  // set while initialised

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread monitor_;
    std::vector<BridgeDevice> known_;
    std::map<SCANNERHANDLE, std::shared_ptr<BridgeSession>> sessions_;
    uintptr_t next_handle_ = 0x5A4E0001;
};

}  // namespace sanebridge
