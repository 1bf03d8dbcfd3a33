// The driver's process-wide state: the host callback, the device monitor and
// the open sessions. `lock_` guards the session table, the monitor and the
// threads left to join; it is never held while an event is delivered or a
// thread is joined. Uninitialize returns only once every thread the driver
// started has ended, so the host may unload the library right after.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "contract_driver.h"
#include "control_channel.h"
#include "event_sink.h"
#include "scan_session.h"

namespace vscanner {

class Driver : public DeviceEvents, public ContractDriver {
  public:
    static Driver& Instance();

    int Initialize(jz_scanner_callback callback) override;
    int Uninitialize() override;
    int Enumerate(jz_scanner_device* array, int* count, int local_only) override;
    int Open(SCANNERHANDLE* handle, const char* name, int shared, const char* user,
             const char* password, char* resource) override;
    int Close(SCANNERHANDLE handle) override;
    std::shared_ptr<ContractSession> Session(SCANNERHANDLE handle) override;

    void Arrived(const DeviceConfig& device) override;
    void Left(const DeviceConfig& device) override;

  private:
    std::mutex lock_;
    EventSink sink_;
    std::unique_ptr<DeviceMonitor> monitor_;
    std::map<SCANNERHANDLE, std::shared_ptr<ScanSession>> sessions_;
    // Scan threads of sessions closed from inside their own events.
    std::vector<std::thread> unjoined_;
    uintptr_t next_handle_ = 0x4A5A0001;
};

}  // namespace vscanner
