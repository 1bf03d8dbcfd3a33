/*
 * Runs the scans of one open SANE device in one of two modes, chosen at each Start. In event mode,
 * Start launches a scan thread (Run), which launches a reading thread (ReadPages). The reader
 * starts SANE and reads each page into a PageHandoff, a one-page slot; the scan thread takes each
 * page out, delivers it as an IMAGE_OK event, and reports the end. When the host declines events,
 * Start only starts SANE, and GetImageInfo and ReadImageData pass straight through to it. The
 * flags scanning_, running_ and reading_ sit under lock_ and are signalled through changed_; they
 * let Start, Stop and Shutdown wait for the right thread, and Shutdown closes the device only
 * after reading_ drops.
 */
#include "bridge_session.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bridge_events.h"
#include "driver_log.h"
#include "error_texts.h"
#include "page_reader.h"
#include "status_codes.h"

namespace sanebridge {
namespace {

// Status texts sent with the WORKING, SCAN_FINISHED and ERROR events; kStopWait bounds every wait
// that Stop and Shutdown make for a thread to end.
constexpr const char* kWorking = "正在扫描……";
constexpr const char* kCancelled = "扫描已取消";
constexpr const char* kNoData = "扫描仪没有送来图像数据";
constexpr auto kStopWait = std::chrono::seconds(10);

// The page count is formatted into a fixed buffer; snprintf truncates rather than writes past it.
std::string FinishedText(int pages) {
    char text[96];
    std::snprintf(text, sizeof text, "扫描完成：共 %d 幅图像", pages);
    return text;
}

}  // namespace

// One page at a time from the reading thread to the delivering one.
class PageHandoff {
  public:
    // Waits for the slot to be free; false once the scan is stopped.
    bool Put(Page& page, const std::atomic<bool>& stop) {
        // Called only by the reading thread, once per page read.
        std::unique_lock<std::mutex> guard(lock_);
        // The stop flag has no wake-up of its own here; a short wait notices it.
        while (full_ && !stop) changed_.wait_for(guard, std::chrono::milliseconds(20));
        // Checked after the wait, so a stopped scan drops the page even when the slot has just
        // come free.
        if (stop) return false;
        // Swapping hands the reader back the buffer that Take left in the slot, so the two threads
        // keep reusing two page buffers instead of allocating one per page.
        std::swap(slot_, page);
        full_ = true;
        changed_.notify_all();
        return true;
    }
    // The next page; false once the reader has ended and every page is taken.
    bool Take(Page& page) {
        std::unique_lock<std::mutex> guard(lock_);
        // No timeout is needed: Put and Finish both notify. A page still in the slot after Finish
        // is handed out before false is returned.
        changed_.wait(guard, [this] { return full_ || done_; });
        if (!full_) return false;
        std::swap(page, slot_);
        full_ = false;
        changed_.notify_all();
        return true;
    }
    // Called once by ReadPages as its last step; it records the reader's fault and wakes a waiting
    // Take.
    void Finish(int fault) {
        std::lock_guard<std::mutex> guard(lock_);
        done_ = true;
        fault_ = fault;
        changed_.notify_all();
    }
    // Read by Run only after the reading thread is joined, so the value is final.
    int Fault() {
        std::lock_guard<std::mutex> guard(lock_);
        return fault_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    Page slot_;
    bool full_ = false;
    bool done_ = false;
    int fault_ = JZ_SCANNER_OK;
};

namespace {

// Image format block of the format controls: bitmaps, uncompressed.
constexpr jz_scanner_image_format kImageFormat{2, 0, 0, 0};

}  // namespace

// options_ is built last in the initializer list and reads every option descriptor and value from
// the device at once.
BridgeSession::BridgeSession(SCANNERHANDLE handle, std::string name, const SaneCalls& calls,
                             SANE_Handle sane)
    : handle_(handle), name_(std::move(name)), calls_(calls), sane_(sane), options_(calls, sane) {}

// If the scan thread's own shared_ptr is the last one, this runs on that thread; Shutdown then
// detaches that thread instead of joining itself.
BridgeSession::~BridgeSession() { Shutdown(); }

bool BridgeSession::Scanning() {
    std::lock_guard<std::mutex> guard(lock_);
    return scanning_;
}

// Answered from DeviceOptions' rendered JSON, so queries still work during a scan.
int BridgeSession::GetParameter(int option, char* buffer, unsigned int* len) {
    std::lock_guard<std::mutex> guard(lock_);
    return vscanner::AnswerOptionQuery(options_, option, buffer, len);
}

// Refused while scanning or after the device is closed; the SANE gate serialises the option write
// with the other SANE calls.
int BridgeSession::SetParameter(int option, void* value, unsigned int len) {
    std::lock_guard<std::mutex> guard(lock_);
    if (scanning_ || !sane_) return JZ_SCANNER_ERR_DEVICE_BUSY;
    SaneGate gate(calls_);
    return options_.Set(option, value, len);
}

// The host is asked before lock_ is taken, so that delivery runs without the session lock. A
// return of 0 chooses event mode; any other value chooses host reads, where this call only starts
// SANE and maps its status.
int BridgeSession::Start(int count) {
    const bool events =
        Events().Deliver(handle_, JZ_SCANNER_EVENT_SUPPORT_ASYNC_IO, nullptr, nullptr, -1) == 0;
    std::unique_lock<std::mutex> guard(lock_);
    if (scanning_ || !sane_) return JZ_SCANNER_ERR_DEVICE_BUSY;
    if (!events) {
        host_reads_ = true;
        SaneGate gate(calls_);
        return DriverCode(calls_.start(sane_));
    }
    // The last scan's thread may still be delivering its end; from inside a
    // delivery that wait could be a wait for ourselves.
    if (thread_.joinable()) {
        if (EventSink::InDelivery() || thread_.get_id() == std::this_thread::get_id())
            return JZ_SCANNER_ERR_DEVICE_BUSY;
        // Run clears running_ as its last act under lock_, so the join that follows waits only for
        // the thread to return, not for any step needing the lock.
        changed_.wait(guard, [this] { return !running_; });
        thread_.join();
    }
    // The feeder choice is read once, under the gate, before the thread starts, and holds for the
    // whole scan.
    bool feeder = false;
    {
        SaneGate gate(calls_);
        feeder = options_.FeederSelected();
    }
    host_reads_ = false;
    stop_ = false;
    scanning_ = true;
    running_ = true;
    reading_ = true;
    // The thread holds a shared_ptr to the session, so the session outlives the scan even if the
    // host drops its handle.
    thread_ = std::thread([self = shared_from_this(), count, feeder] { self->Run(count, feeder); });
    return JZ_SCANNER_OK;
}

// stop_ is set before lock_ is taken, so the reader loop and Put see it at once even while another
// call holds the lock. The cancel is what ends a blocked SANE read.
int BridgeSession::Stop() {
    stop_ = true;
    std::unique_lock<std::mutex> guard(lock_);
    // Cancelled under the session lock: the device cannot be closed meanwhile.
    if (sane_) {
        PrepareThread(calls_);
        calls_.cancel(sane_);
    }
    changed_.notify_all();
    if (!thread_.joinable() || EventSink::InDelivery() ||
        thread_.get_id() == std::this_thread::get_id())
        return JZ_SCANNER_OK;
    // A timeout is only logged; Stop still reports success.
    if (!changed_.wait_for(guard, kStopWait, [this] { return !running_; }))
        vscanner::Log(2, "stop on '%s': the scan thread did not end in time", name_.c_str());
    return JZ_SCANNER_OK;
}

// thread_ is moved out under lock_ and joined without it, because Run takes lock_ at its end.
void BridgeSession::Shutdown() {
    Stop();
    std::thread finishing;
    {
        std::lock_guard<std::mutex> guard(lock_);
        finishing = std::move(thread_);
    }
    if (finishing.joinable()) {
        if (finishing.get_id() == std::this_thread::get_id())
            finishing.detach();
        else
            finishing.join();
    }
    std::unique_lock<std::mutex> guard(lock_);
    // Already closed by an earlier Shutdown: nothing more to do.
    if (!sane_) return;
    // Closed from inside one of its own events, the scan thread lives on
    // (detached above); its reading thread ends at the cancel and must be
    // out of SANE before the device goes.
    if (!changed_.wait_for(guard, kStopWait, [this] { return !reading_; }))
        vscanner::Log(2, "close of '%s': the reading thread did not end in time", name_.c_str());
    // Once sane_ is null, SetParameter and Start report busy and GetImageInfo and ReadImageData
    // report invalid parameters.
    SaneGate gate(calls_);
    calls_.close(sane_);
    sane_ = nullptr;
}

// Each page goes out as one complete frame. The payload points into page's buffer, which Run
// reuses for the next Take.
void BridgeSession::Publish(const Page& page) {
    jz_scanner_image payload{};
    payload.format = page.format;
    payload.last_frame = 1;
    payload.bytes_per_line = page.bytes_per_line;
    payload.pixels_per_line = page.width;
    payload.lines = page.height;
    payload.depth = page.depth;
    payload.data = const_cast<uint8_t*>(page.data.data());
    unsigned int size = sizeof payload;
    Events().Deliver(handle_, JZ_SCANNER_EVENT_IMAGE_OK, &payload, &size);
}

// Each turn starts one SANE frame, and PageReader reads it, watching stop_. The loop ends after
// one page without a feeder, when count pages are done (count 0 or below means no limit), or on
// NO_DOCS after at least one page. Example: feeder, count 2, pages reach 1 then 2, and 2 >= 2
// breaks.
void BridgeSession::ReadPages(PageHandoff& handoff, int count, bool feeder) {
    pthread_setname_np(pthread_self(), "jz-sane-read");
    int pages = 0;
    int fault = JZ_SCANNER_OK;
    PageReader reader(calls_, sane_, stop_);
    Page page;
    while (!stop_) {
        SANE_Status status;
        {
            SaneGate gate(calls_);
            status = calls_.start(sane_);
        }
        // An empty feeder after the first page is the end of the batch.
        if (status == SANE_STATUS_NO_DOCS && pages > 0) break;
        if (status == SANE_STATUS_GOOD) {
            status = reader.Read(page);
            if (status == SANE_STATUS_GOOD) {
                ++pages;
                if (!handoff.Put(page, stop_)) break;
                if (!feeder || (count > 0 && pages >= count)) break;
                continue;
            }
        }
        // A cancel or a requested stop is not a fault; NO_DOCS on the very first page is, via
        // DriverCode.
        if (status != SANE_STATUS_CANCELLED && !stop_) fault = DriverCode(status);
        break;
    }
    // Every way out cancels, ending SANE's scan even after a clean break.
    calls_.cancel(sane_);
    {
        // reading_ drops only after the last SANE call on this thread; Shutdown waits for this
        // before it closes the device.
        std::lock_guard<std::mutex> guard(lock_);
        reading_ = false;
        changed_.notify_all();
    }
    handoff.Finish(fault);
}

// Runs on the scan thread: it starts the reader, publishes pages, then reports how the scan ended.
void BridgeSession::Run(int count, bool feeder) {
    pthread_setname_np(pthread_self(), "jz-sane-scan");
    Events().Text(handle_, JZ_SCANNER_EVENT_WORKING, kWorking);
    PageHandoff handoff;
    std::thread reading([this, &handoff, count, feeder] { ReadPages(handoff, count, feeder); });
    int pages = 0;
    Page page;
    while (handoff.Take(page)) {
        // After a stop, pages are still taken but not published, so Take keeps running until
        // Finish.
        if (stop_) continue;
        ++pages;
        Publish(page);
    }
    // handoff lives on this stack, so the reader must end before the fault is read or the frame is
    // left.
    reading.join();
    const int fault = handoff.Fault();
    const bool cancelled = stop_;
    {
        // scanning_ is cleared before the end events, so SetParameter works from inside them;
        // running_ stays set until the events are sent.
        std::lock_guard<std::mutex> guard(lock_);
        scanning_ = false;
        changed_.notify_all();
    }
    // A fault produces an ERROR event and then a SCAN_FINISHED event, both carrying the same text;
    // NO_DATA uses its own text.
    if (fault) {
        const std::string text =
            fault == JZ_SCANNER_ERR_NO_DATA ? kNoData : vscanner::ErrorDescription(fault);
        vscanner::Log(2, "scan on '%s' failed: %s (0x%x)", name_.c_str(), text.c_str(), fault);
        Events().Text(handle_, JZ_SCANNER_EVENT_ERROR, text, 1);
        Events().Text(handle_, JZ_SCANNER_EVENT_SCAN_FINISHED, text, 1);
    } else {
        Events().Text(handle_, JZ_SCANNER_EVENT_SCAN_FINISHED,
                      cancelled ? kCancelled : FinishedText(pages), 0);
    }
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    changed_.notify_all();
}

// The host buffer must hold a whole SANE_Parameters, and it is filled only on SANE_STATUS_GOOD.
int BridgeSession::GetImageInfo(void* params, unsigned int size) {
    if (!params || size < sizeof(SANE_Parameters)) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!sane_) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    SANE_Parameters parameters{};
    SaneGate gate(calls_);
    SANE_Status status = calls_.get_parameters(sane_, &parameters);
    if (status == SANE_STATUS_GOOD) std::memcpy(params, &parameters, sizeof parameters);
    return DriverCode(status);
}

// Allowed only in host-read mode. The handle is copied under lock_, and the read runs without
// lock_ or the gate, so Stop can take the lock and cancel while the read blocks.
int BridgeSession::ReadImageData(void* buffer, unsigned int* len) {
    if (!buffer || !len) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    SANE_Handle sane;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!host_reads_ || !sane_) return JZ_SCANNER_ERR_INVALID_PARAMETER;
        sane = sane_;
    }
    SANE_Int got = 0;
    // The request is clamped so it fits SANE_Int: a len of 4,000,000,000 asks for 1,073,741,824
    // bytes.
    const SANE_Int want = static_cast<SANE_Int>(std::min<unsigned int>(*len, 1u << 30));
    PrepareThread(calls_);
    SANE_Status status = calls_.read(sane, static_cast<SANE_Byte*>(buffer), want, &got);
    *len = status == SANE_STATUS_GOOD ? static_cast<unsigned int>(got) : 0;
    return DriverCode(status);
}

int BridgeSession::Control(unsigned int code, void* data, unsigned int* len) {
    switch (code) {
        case JZ_SCANNER_CONTROL_OPTION_STATUS_NOTICE:
            // SANE keeps option activity itself.
            return JZ_SCANNER_OK;
        // len may be null, in which case the size check is skipped; otherwise it must hold the
        // whole block, and it receives the written size.
        case JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT:
            if (!data || (len && *len < sizeof kImageFormat))
                return JZ_SCANNER_ERR_INVALID_PARAMETER;
            std::memcpy(data, &kImageFormat, sizeof kImageFormat);
            if (len) *len = sizeof kImageFormat;
            return JZ_SCANNER_OK;
        default:
            return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
    }
}

}  // namespace sanebridge
