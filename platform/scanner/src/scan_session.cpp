/*
 * Runs the scans of one open device. Start snapshots the settings and tone tables and launches Run
 * on its own thread. Run feeds sheets through the registry, composes each sheet's images, and
 * either delivers them as events or queues them for the host to read. Host calls and the scan
 * thread meet under lock_ and changed_: Run publishes queue_, scanning_, pending_fault_ and
 * running_ there and notifies. Start, Stop, GetImageInfo and ReadImageData wait on those fields.
 * stop_ is atomic so the feed loop can test it without the lock.
 */
#include "scan_session.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "driver_log.h"
#include "error_texts.h"
#include "page_composer.h"
#include "paper_sizes.h"

namespace vscanner {
namespace {

constexpr const char* kWorking = "正在扫描……";
constexpr const char* kCancelled = "扫描已取消";
// How long Stop waits for the scan thread; it stops within one page.
constexpr auto kStopWait = std::chrono::seconds(10);

// snprintf truncates anything longer than the 128-byte buffer.
std::string FinishedText(int sheets, int images) {
    char text[128];
    std::snprintf(text, sizeof text, "扫描完成：共 %d 张纸，%d 幅图像", sheets, images);
    return text;
}

// FeedSheets calls this only for results other than Sheet and Empty; those two, and any unlisted
// result, give OK.
int FaultCode(FeedResult result) {
    switch (result) {
        case FeedResult::Jam:
            return JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED;
        case FeedResult::DoubleFeed:
            return JZ_SCANNER_ERR_DEVICE_DOUBLE_FEEDING;
        case FeedResult::CoverOpen:
            return JZ_SCANNER_ERR_DEVICE_COVER_OPENNED;
        case FeedResult::Gone:
            return JZ_SCANNER_ERR_IO;
        default:
            return JZ_SCANNER_OK;
    }
}

std::string FaultText(int code) {
    return code == JZ_SCANNER_ERR_IO ? "设备已断开连接" : ErrorDescription(code);
}

// Writes six 32-bit words in the field order of SANE_Parameters, with last_frame fixed at 1. That
// is 24 bytes, which is why GetImageInfo rejects smaller buffers.
void FillParameters(const ScanImage& image, void* params) {
    int32_t words[6] = {image.format, 1,          image.bytes_per_line, image.width,
                        image.height, image.depth};
    std::memcpy(params, words, sizeof words);
}

}  // namespace

// device_ is declared before options_, so options_ is built from the config already moved in.
ScanSession::ScanSession(SCANNERHANDLE handle, PresentDevice device, EventSink& sink)
    : handle_(handle), device_(std::move(device)), sink_(sink), options_(device_.config) {}

ScanSession::~ScanSession() {
    std::thread unjoined = Shutdown();
    // A thread that Shutdown could not join is detached, because destroying a joinable std::thread
    // terminates the program.
    if (unjoined.joinable()) unjoined.detach();
}

int ScanSession::GetParameter(int option, char* buffer, unsigned int* len) {
    std::lock_guard<std::mutex> guard(lock_);
    return AnswerOptionQuery(options_, option, buffer, len);
}

int ScanSession::SetParameter(int option, void* value, unsigned int len) {
    std::lock_guard<std::mutex> guard(lock_);
    if (scanning_) return JZ_SCANNER_ERR_DEVICE_BUSY;
    int result = options_.Set(option, value, len);
    Log(0, "set option %d: result 0x%x", option, result);
    return result;
}

bool ScanSession::JoinFinished(std::unique_lock<std::mutex>& guard) {
    if (!thread_.joinable()) return true;
    // The last scan's thread may still be delivering its end; from inside a
    // delivery that wait could be a wait for ourselves.
    if (thread_.get_id() == std::this_thread::get_id() || EventSink::InDelivery()) return false;
    // It waits on running_ rather than joining at once, so the wait releases lock_ and Run can
    // take it to publish its end.
    changed_.wait(guard, [this] { return !running_; });
    thread_.join();
    return true;
}

int ScanSession::Start(int count) {
    std::unique_lock<std::mutex> guard(lock_);
    // In queue mode, each Start drops the image just read, then blocks until another image is
    // queued, the scan ends or a stop arrives. A queued image answers OK without starting a scan.
    if (!event_mode_) {
        // A plain SANE front end starts each further page of the batch; like a
        // feeder, the start returns once the next page is in or the batch is over.
        current_.reset();
        read_offset_ = 0;
        changed_.wait(guard, [this] { return !queue_.empty() || !scanning_ || stop_; });
        if (!queue_.empty()) return JZ_SCANNER_OK;
    }
    if (scanning_) return JZ_SCANNER_ERR_DEVICE_BUSY;
    // The end of a queue-mode batch is reported once. After the feeder empties, this Start returns
    // NO_PAPER and clears it, so the next Start scans again.
    if (pending_fault_) return std::exchange(pending_fault_, 0);
    if (!JoinFinished(guard)) return JZ_SCANNER_ERR_DEVICE_BUSY;
    int ready = Registry().PrepareStart(device_.id);
    if (ready != JZ_SCANNER_OK) return ready;
    Scan scan;
    scan.settings = options_.Settings();
    scan.tones = BuildToneTables(scan.settings, controls_.tone_curve.data());
    // A sheet_limit of 0 means no limit. With sheet_count 5 and count 3 the limit is 3. In
    // continuous mode, count 3 gives 3 and count 0 leaves the limit unlimited.
    if (!scan.settings.continuous) scan.sheet_limit = scan.settings.sheet_count;
    if (count > 0) scan.sheet_limit = scan.sheet_limit ? std::min(scan.sheet_limit, count) : count;
    stop_ = false;
    scanning_ = true;
    running_ = true;
    queue_.clear();
    current_.reset();
    read_offset_ = 0;
    // shared_from_this requires the session to be owned by a shared_ptr already. The thread's
    // reference keeps the session alive for all of Run, and scan is captured by value.
    thread_ = std::thread([self = shared_from_this(), scan] { self->Run(scan); });
    return JZ_SCANNER_OK;
}

int ScanSession::Stop() {
    // stop_ is set before the lock so the feed loop, which tests it unlocked, can start winding
    // down while Stop waits for lock_.
    stop_ = true;
    std::unique_lock<std::mutex> guard(lock_);
    queue_.clear();
    current_.reset();
    pending_fault_ = 0;
    changed_.notify_all();
    // From inside a delivery or on the scan thread, Stop cannot wait for running_, because Run may
    // be waiting on that very delivery.
    if (EventSink::InDelivery() || thread_.get_id() == std::this_thread::get_id())
        return JZ_SCANNER_OK;
    // The wait is bounded by kStopWait; on timeout Stop still answers OK.
    if (!changed_.wait_for(guard, kStopWait, [this] { return !running_; })) {
        Log(2, "stop on '%s': the scan thread did not end in time", Name().c_str());
        return JZ_SCANNER_OK;
    }
    // A scan that ended on its own just before the stop left the end of its
    // batch for the next start; the stop cancelled that batch too.
    pending_fault_ = 0;
    return JZ_SCANNER_OK;
}

// thread_ is moved out under the lock and joined outside it, since Run takes lock_ at its end.
// Called on the scan thread, it returns the still-joinable thread.
std::thread ScanSession::Shutdown() {
    Stop();
    std::thread finishing;
    {
        std::lock_guard<std::mutex> guard(lock_);
        finishing = std::move(thread_);
    }
    if (finishing.joinable() && finishing.get_id() != std::this_thread::get_id()) finishing.join();
    return finishing;
}

void ScanSession::Pace(double pages_per_minute) {
    if (pages_per_minute <= 0) return;
    // At 30 pages per minute this waits 2 000 000 µs before each sheet. Other notifications on
    // changed_ only recheck stop_, so only a stop cuts the wait short.
    auto delay = std::chrono::microseconds(static_cast<long long>(60e6 / pages_per_minute));
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, delay, [this] { return stop_.load(); });
}

void ScanSession::Publish(ScanImage image, bool events) {
    if (events) {
        // The payload points into image.data, which lives until Publish returns, so the host must
        // copy it during Deliver.
        jz_scanner_image payload{};
        payload.format = image.format;
        payload.last_frame = 1;
        payload.bytes_per_line = image.bytes_per_line;
        payload.pixels_per_line = image.width;
        payload.lines = image.height;
        payload.depth = image.depth;
        payload.data = image.data.data();
        unsigned int size = sizeof payload;
        sink_.Deliver(handle_, JZ_SCANNER_EVENT_IMAGE_OK, &payload, &size);
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // In queue mode, images published after a stop are dropped.
    if (stop_) return;
    queue_.push_back(std::move(image));
    changed_.notify_all();
}

int ScanSession::FeedSheets(const Scan& scan, bool events, int& sheets, int& images) {
    // Each pass paces, feeds one sheet and publishes every image composed from it. An empty feeder
    // ends the scan normally, while any other feed failure returns its fault code.
    std::unique_ptr<PageSource> source = MakePageSource(device_.config.source);
    while (!stop_ && (scan.sheet_limit == 0 || sheets < scan.sheet_limit)) {
        Pace(device_.config.pages_per_minute);
        if (stop_) break;
        FeedResult fed = Registry().FeedSheet(device_.id, scan.settings.double_feed_check);
        if (fed == FeedResult::Empty) break;
        if (fed != FeedResult::Sheet) return FaultCode(fed);
        ++sheets;
        if (events) sink_.Deliver(handle_, JZ_SCANNER_EVENT_SHEET_FED, nullptr, nullptr);
        // sheets is already incremented, so ScanSheet gets the 1-based sheet number.
        for (ScanImage& image : ScanSheet(*source, sheets, scan.settings, scan.tones)) {
            // A stop between images drops the rest of that sheet's images, but the sheet still
            // counts.
            if (stop_) break;
            ++images;
            Publish(std::move(image), events);
        }
    }
    return JZ_SCANNER_OK;
}

void ScanSession::Run(Scan scan) {
    pthread_setname_np(pthread_self(), "jz-scan");
    // The sink is asked once per scan whether the host takes pages as events. A zero answer
    // selects events, anything else queue mode.
    bool events =
        sink_.Deliver(handle_, JZ_SCANNER_EVENT_SUPPORT_ASYNC_IO, nullptr, nullptr, -1) == 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        event_mode_ = events;
    }
    Log(1, "scan on '%s' starts, %s", Name().c_str(),
        events ? "pages as events" : "pages queued for reading");
    sink_.Text(handle_, JZ_SCANNER_EVENT_WORKING, kWorking);
    int sheets = 0, images = 0;
    int fault = FeedSheets(scan, events, sheets, images);
    bool cancelled = stop_;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // scanning_ turns false before the end events so waiting readers and Starts wake. A normal
        // queue-mode end stores NO_PAPER, a fault stores its code, and a cancel stores nothing.
        scanning_ = false;
        // A plain SANE front end learns the end of its batch from its next start.
        if (!events && !cancelled) pending_fault_ = fault ? fault : JZ_SCANNER_ERR_DEVICE_NO_PAPER;
        changed_.notify_all();
    }
    if (fault) {
        sink_.Text(handle_, JZ_SCANNER_EVENT_ERROR, FaultText(fault), 1);
        sink_.Text(handle_, JZ_SCANNER_EVENT_SCAN_FINISHED, FaultText(fault), 1);
    } else {
        sink_.Text(handle_, JZ_SCANNER_EVENT_SCAN_FINISHED,
                   cancelled ? kCancelled : FinishedText(sheets, images), 0);
    }
    std::lock_guard<std::mutex> guard(lock_);
    // running_ is cleared only after every delivery, so JoinFinished and Stop wait past the final
    // event.
    running_ = false;
    changed_.notify_all();
}

bool ScanSession::WaitForImage(std::unique_lock<std::mutex>& guard) {
    // current_ is promoted from the queue front only once it has been dropped. False means nothing
    // is left to read.
    changed_.wait(guard, [this] { return current_ || !queue_.empty() || !scanning_ || stop_; });
    if (!current_ && !queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        read_offset_ = 0;
    }
    return current_.has_value();
}

int ScanSession::GetImageInfo(void* params, unsigned int size) {
    if (!params || size < 24) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::unique_lock<std::mutex> guard(lock_);
    // While a scan runs or images remain, it blocks and reports the next real image. Otherwise a
    // stored fault other than NO_PAPER is returned without being cleared.
    if (scanning_ || !queue_.empty() || current_) {
        if (WaitForImage(guard)) {
            FillParameters(*current_, params);
            return JZ_SCANNER_OK;
        }
    }
    if (pending_fault_ && pending_fault_ != JZ_SCANNER_ERR_DEVICE_NO_PAPER) return pending_fault_;
    // Before a scan, front ends ask what a page will look like.
    ScanSettings settings = options_.Settings();
    SidePage page = MakePageSource(device_.config.source)->Side(1);
    ScanImage shape;
    OutputSize(page, settings, false, shape.width, shape.height);
    // The predicted shape counts Auto as RGB. A black-and-white width of 1654 gives bytes_per_line
    // (1654+7)/8 = 207.
    shape.format = settings.color == ColorMode::Color || settings.color == ColorMode::Auto ? 1 : 0;
    shape.depth = settings.color == ColorMode::BlackWhite ? 1 : 8;
    shape.bytes_per_line =
        shape.depth == 1 ? (shape.width + 7) / 8 : shape.width * (shape.format ? 3 : 1);
    FillParameters(shape, params);
    return JZ_SCANNER_OK;
}

int ScanSession::ReadImageData(void* buffer, unsigned int* len) {
    if (!buffer || !len) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::unique_lock<std::mutex> guard(lock_);
    // With nothing to read, it returns the stored fault, without clearing it, or NO_DATA.
    if (!WaitForImage(guard)) {
        *len = 0;
        return pending_fault_ ? pending_fault_ : JZ_SCANNER_ERR_NO_DATA;
    }
    size_t remaining = current_->data.size() - read_offset_;
    // A fully read image stays current and keeps answering NO_DATA until the next Start drops it.
    // A 1000-byte image read 400 at a time gives 400, 400, 200, then NO_DATA.
    if (remaining == 0) {
        *len = 0;
        return JZ_SCANNER_ERR_NO_DATA;
    }
    size_t count = std::min<size_t>(remaining, *len);
    std::memcpy(buffer, current_->data.data() + read_offset_, count);
    read_offset_ += count;
    *len = static_cast<unsigned int>(count);
    return JZ_SCANNER_OK;
}

int ScanSession::Control(unsigned int code, void* data, unsigned int* len) {
    // The lock keeps controls from changing while Start reads controls_.tone_curve.
    std::lock_guard<std::mutex> guard(lock_);
    ControlContext context{controls_, device_};
    return HandleControl(context, code, data, len);
}

}  // namespace vscanner
