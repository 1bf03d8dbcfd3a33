// One open SANE device behind a contract handle.
//
// Two ways of scanning, chosen at each start by asking the host
// (SUPPORT_ASYNC_IO):
// - pages as events: a reading thread starts SANE, reads every frame and, for
//   a document feeder, goes on until SANE has no more documents; it hands
//   each page to the scan thread, which delivers it (IMAGE_OK) while the next
//   page is read, and ends with SCAN_FINISHED;
// - pages read by the host (a plain SANE front end through our backend):
//   start, image info and reads pass straight to SANE, frame by frame.
//
// Scan states:  idle --Start--> scanning --(no more pages | fault | Stop)--> idle
// Stop cancels SANE and returns once the scan thread has ended (bounded);
// from inside an event delivery it only asks. `lock_` guards the state below
// it; SANE calls go through the SANE gate, except reads (on the scanning
// thread only) and cancels.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "contract_driver.h"
#include "device_list.h"
#include "device_options.h"
#include "scanner.h"
#include "system_sane.h"

namespace sanebridge {

class PageHandoff;
struct Page;

class BridgeSession : public std::enable_shared_from_this<BridgeSession>,
                      public vscanner::ContractSession {
  public:
    // The caller holds the SANE gate.
    BridgeSession(SCANNERHANDLE handle, std::string name, const SaneCalls& calls, SANE_Handle sane);
    ~BridgeSession() override;

    const std::string& Name() const { return name_; }
    bool Scanning();

    int GetParameter(int option, char* buffer, unsigned int* len) override;
    int SetParameter(int option, void* value, unsigned int len) override;
    int Start(int count) override;
    int Stop() override;
    int GetImageInfo(void* params, unsigned int size) override;
    int ReadImageData(void* buffer, unsigned int* len) override;
    int Control(unsigned int code, void* data, unsigned int* len) override;
    // Stops and joins any scan, then closes the SANE device.
    void Shutdown();

  private:
    void Run(int count, bool feeder);
    void ReadPages(PageHandoff& handoff, int count, bool feeder);
    void Publish(const Page& page);

    const SCANNERHANDLE handle_;
    const std::string name_;
    const SaneCalls& calls_;
    SANE_Handle sane_;
    std::atomic<bool> stop_{false};

    std::mutex lock_;
    std::condition_variable changed_;
    DeviceOptions options_;
    std::thread thread_;
    bool scanning_ = false;
    bool running_ = false;  // the scan thread has not finished Run yet
    bool reading_ = false;  // the reading thread may still call SANE
    bool host_reads_ = false;
};

}  // namespace sanebridge
