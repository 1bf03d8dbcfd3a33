// One open device: its options, its device controls and its scans.
//
// Threads: the host calls in from its own threads; each scan runs on a
// thread of its own that feeds sheets, composes images and delivers them.
// `lock_` guards everything below it; the scan thread works from a snapshot
// of the settings taken at start and takes the lock only to publish images
// and its end. Events are delivered without holding `lock_`.
//
// Scan states:  idle --Start--> scanning --(feeder empty | fault | Stop)--> idle
// Stop returns once the scan thread has ended (bounded), so the next Start or
// set is accepted at once; only a Stop from inside an event delivery returns
// without waiting, since the scan thread may need that delivery to end.
// In queue mode (host declined events) finished images wait in `queue_`
// for get_img_info / read_img_data; Start then advances to the next image.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "contract_driver.h"
#include "device_controls.h"
#include "device_registry.h"
#include "event_sink.h"
#include "option_set.h"
#include "raster.h"

namespace vscanner {

class ScanSession : public std::enable_shared_from_this<ScanSession>, public ContractSession {
  public:
    ScanSession(SCANNERHANDLE handle, PresentDevice device, EventSink& sink);
    ~ScanSession() override;

    const std::string& Name() const { return device_.config.name; }
    DeviceId Device() const { return device_.id; }

    int GetParameter(int option, char* buffer, unsigned int* len) override;
    int SetParameter(int option, void* value, unsigned int len) override;
    int Start(int count) override;
    int Stop() override;
    int GetImageInfo(void* params, unsigned int size) override;
    int ReadImageData(void* buffer, unsigned int* len) override;
    int Control(unsigned int code, void* data, unsigned int* len) override;
    // Stops a running scan and joins its thread. Called from that very thread
    // (the host closed the device from inside one of its events), it cannot
    // join itself and hands the thread back to be joined later.
    std::thread Shutdown();

  private:
    struct Scan {
        ScanSettings settings;
        ToneTables tones;
        int sheet_limit = 0;  // 0: until the feeder is empty
    };
    void Run(Scan scan);
    // Feeds and delivers sheets; the result code of a fault, or OK.
    int FeedSheets(const Scan& scan, bool events, int& sheets, int& images);
    void Publish(ScanImage image, bool events);
    bool WaitForImage(std::unique_lock<std::mutex>& guard);
    void Pace(double pages_per_minute);
    // Joins the thread of a scan that has ended; false when it cannot be waited for here.
    bool JoinFinished(std::unique_lock<std::mutex>& guard);

    const SCANNERHANDLE handle_;
    const PresentDevice device_;
    EventSink& sink_;
    std::atomic<bool> stop_{false};

    std::mutex lock_;
    std::condition_variable changed_;
    OptionSet options_;
    DeviceControls controls_;
    std::thread thread_;
    bool scanning_ = false;
    bool running_ = false;  // the scan thread has not finished Run yet
    bool event_mode_ = true;
    std::deque<ScanImage> queue_;
    std::optional<ScanImage> current_;
    size_t read_offset_ = 0;
    int pending_fault_ = 0;  // what the next queue-mode start answers once the pages are drained
};

}  // namespace vscanner
