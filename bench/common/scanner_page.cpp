/*
 * Drives the virtual scanner driver directly, without the scanning service. A lazily built Driver
 * first points the driver at a device file when the environment names none, then initialises the
 * library and opens one device for the rest of the program. A scan works in three steps: Scan
 * resets the shared event record under its mutex, starts the scan, and then blocks on the
 * condition variable. It wakes when the callback, running on the driver's thread, marks the scan
 * finished. Each page event adds a time mark, and on request the callback copies the first page's
 * pixels, which VirtualScannerPage caches for the program's life.
 */
#include "scanner_page.h"

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "scanner.h"

namespace bench {
namespace {

// The same name is written into the generated device file, so the open below finds that device.
constexpr const char* kDeviceName = "Bench Scanner";

// What the driver's callback sees; it runs on the driver's thread.
struct DriverEvents {
    // Guards every field below; both the callback and Scan take it before touching them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PageMark> marks;
    bool finished = false;
    // One-shot flag: Scan sets it and the callback clears it after copying, so only the first page
    // event of a scan is kept.
    bool keep_next_page = false;
    ScannedPage kept;
};

// CLOCK_THREAD_CPUTIME_ID measures the calling thread, which in the callback is the driver's
// thread.
double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The function-local static exists before the first callback, whichever of Scan or the driver
// touches it first.
DriverEvents& Events() {
    static DriverEvents events;
    return events;
}

int OnDriverEvent(SCANNERHANDLE, int event, void* data, unsigned int*, void*) {
    DriverEvents& e = Events();
    if (event == JZ_SCANNER_EVENT_SUPPORT_ASYNC_IO)
        return 0;  // pages come as events, like scanhost
    if (event == JZ_SCANNER_EVENT_IMAGE_OK) {
        const auto* image = static_cast<const jz_scanner_image*>(data);
        // Both clocks are read before locking, so time spent waiting for the mutex is not counted
        // against the page.
        PageMark mark{Seconds(CLOCK_MONOTONIC), Seconds(CLOCK_THREAD_CPUTIME_ID)};
        std::lock_guard<std::mutex> guard(e.lock);
        e.marks.push_back(mark);
        if (e.keep_next_page) {
            e.keep_next_page = false;
            // Copies lines times bytes_per_line bytes, e.g. 3508 × 7440 = 26,099,520 for 2480 RGB
            // pixels per line at 3 bytes each.
            const size_t size = size_t(image->lines) * size_t(image->bytes_per_line);
            e.kept =
                ScannedPage{image->pixels_per_line, image->lines, image->bytes_per_line,
                            image->format, std::vector<uint8_t>(image->data, image->data + size)};
        }
    } else if (event == JZ_SCANNER_EVENT_SCAN_FINISHED) {
        std::lock_guard<std::mutex> guard(e.lock);
        e.finished = true;
        // The flag is set under the lock, so the waiting predicate cannot miss it.
        e.changed.notify_all();
    }
    return 0;
}

// Writes a device file when none is given, so the program also runs alone;
// returns the folder made for it, empty when the environment names one.
std::string PointDriverAtDevices() {
    // A non-empty variable is left as it is, and the empty return tells the destructor there is no
    // folder to delete.
    if (const char* given = std::getenv("SCANHOST_VSCANNER_DEVICES"); given && *given) return {};
    char folder[] = "/tmp/scan-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; on failure no device file is written from here.
    if (!mkdtemp(folder)) return {};
    std::string devices = std::string(folder) + "/devices.json";
    std::ofstream(devices) << R"({"devices": [{"name": "Bench Scanner", "speed": 0, "paper": 400,
      "reload": true, "source": {"paper": "A4"},
      "defaults": {"纸张尺寸": "A4", "分辨率": 300, "颜色模式": "24位彩色", "扫描页面": "单面"}}]})";
    // This runs in the member initialiser, before jz_scanner_initialize in the constructor body.
    setenv("SCANHOST_VSCANNER_DEVICES", devices.c_str(), 1);
    setenv("SCANHOST_VSCANNER_CONTROL", (std::string(folder) + "/ctl").c_str(), 1);
    return folder;
}

// The driver, initialised once with one device open for the whole program.
class Driver {
  public:
    Driver() : own_folder_(PointDriverAtDevices()) {
        // On any failure handle_ stays or becomes null, and every Scan then returns an empty list.
        if (jz_scanner_initialize(&OnDriverEvent, nullptr) != JZ_SCANNER_OK) return;
        char resource[128] = {};
        if (jz_scanner_open(&handle_, kDeviceName, 0, nullptr, nullptr, nullptr, resource) !=
            JZ_SCANNER_OK)
            handle_ = nullptr;
    }
    // Closes the device before uninitialising. Only a folder this program made is deleted, and
    // removal errors are ignored.
    ~Driver() {
        if (handle_) jz_scanner_close(handle_, 1);
        jz_scanner_uninitialize();
        std::error_code ignored;
        if (!own_folder_.empty()) std::filesystem::remove_all(own_folder_, ignored);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    std::vector<PageMark> Scan(int sheets, bool keep_first) {
        if (!handle_) return {};
        DriverEvents& e = Events();
        {
            // Reset before starting so marks and a finish flag from an earlier scan cannot leak
            // into this one.
            std::lock_guard<std::mutex> guard(e.lock);
            e.marks.clear();
            e.finished = false;
            e.keep_next_page = keep_first;
        }
        // A failed start returns empty without waiting.
        if (jz_scanner_start(handle_, nullptr, sheets) != JZ_SCANNER_OK) return {};
        std::unique_lock<std::mutex> guard(e.lock);
        // The predicate covers spurious wakeups and a finish that arrives before the wait begins.
        e.changed.wait(guard, [&] { return e.finished; });
        // The copy is made while the lock is still held.
        return e.marks;
    }

  private:
    std::string own_folder_;
    SCANNERHANDLE handle_ = nullptr;
};

// Built on first use, and destroyed at program exit, which closes the device.
Driver& TheDriver() {
    static Driver driver;
    return driver;
}

}  // namespace

std::vector<PageMark> ScanSheets(int sheets) { return TheDriver().Scan(sheets, false); }

const ScannedPage& VirtualScannerPage() {
    // Scans one sheet once per program. If the driver could not scan, kept is still
    // default-constructed with no rows.
    static const ScannedPage page = [] {
        TheDriver().Scan(1, true);
        std::lock_guard<std::mutex> guard(Events().lock);
        return Events().kept;
    }();
    return page;
}

}  // namespace bench
