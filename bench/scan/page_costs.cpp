// The costs around one scanned page that are not the service's, measured on
// the page the virtual scanner really produces (A4, 300 dpi, colour):
//
//   BM_DriverPage            the driver drawing and delivering pages to a host
//                            that takes the page event and does nothing. Inside
//                            scanhost the same drawing shares the process's
//                            allocator with the encoder, so its cost there can
//                            differ; scan_pipeline.py measures that in place.
//   BM_TurboJpegEncode       a plain TurboJPEG encode of that page (quality 80,
//                            4:2:0, as JzImgFmt encodes colour pages): the
//                            reference of the scan pipeline benchmark
//   BM_TurboJpegEncodeFile   the same, written to a new file
//   BM_JzImgFmtSaveJpegFile  our encoder saving the page, outside the service
//
// bench/scan/scan_pipeline.py runs this next to a real scan through scanhost.
// The driver reads SCANHOST_VSCANNER_DEVICES; without it, a device file with
// the same device is written to a temporary folder.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JzBaseImage.h"
#include "JzImgFmt.h"
#include "scanner.h"

namespace {

constexpr const char* kDeviceName = "Bench Scanner";
constexpr int kQuality = 80;
constexpr int kDriverPages = 20;

// The page as the driver hands it over: SANE rows, top row first.
struct ScannedPage {
    int width = 0;
    int height = 0;
    int bytes_per_line = 0;
    int format = 0;  // 1 RGB
    std::vector<uint8_t> rows;
};

// When a page event arrived: wall clock and the driver thread's CPU clock.
struct PageMark {
    double wall = 0;
    double cpu = 0;
};

// What the driver's callback sees; it runs on the driver's thread.
struct DriverEvents {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PageMark> marks;
    bool finished = false;
    bool keep_next_page = false;
    ScannedPage kept;
};

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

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
        PageMark mark{Seconds(CLOCK_MONOTONIC), Seconds(CLOCK_THREAD_CPUTIME_ID)};
        std::lock_guard<std::mutex> guard(e.lock);
        e.marks.push_back(mark);
        if (e.keep_next_page) {
            e.keep_next_page = false;
            const size_t size = size_t(image->lines) * size_t(image->bytes_per_line);
            e.kept =
                ScannedPage{image->pixels_per_line, image->lines, image->bytes_per_line,
                            image->format, std::vector<uint8_t>(image->data, image->data + size)};
        }
    } else if (event == JZ_SCANNER_EVENT_SCAN_FINISHED) {
        std::lock_guard<std::mutex> guard(e.lock);
        e.finished = true;
        e.changed.notify_all();
    }
    return 0;
}

// Writes a device file when none is given, so the program also runs alone;
// returns the folder made for it, empty when the environment names one.
std::string PointDriverAtDevices() {
    if (const char* given = std::getenv("SCANHOST_VSCANNER_DEVICES"); given && *given) return {};
    char folder[] = "/tmp/scan-bench-XXXXXX";
    if (!mkdtemp(folder)) return {};
    std::string devices = std::string(folder) + "/devices.json";
    std::ofstream(devices) << R"({"devices": [{"name": "Bench Scanner", "speed": 0, "paper": 400,
      "reload": true, "source": {"paper": "A4"},
      "defaults": {"纸张尺寸": "A4", "分辨率": 300, "颜色模式": "24位彩色", "扫描页面": "单面"}}]})";
    setenv("SCANHOST_VSCANNER_DEVICES", devices.c_str(), 1);
    setenv("SCANHOST_VSCANNER_CONTROL", (std::string(folder) + "/ctl").c_str(), 1);
    return folder;
}

// The driver, initialised once with one device open for the whole program.
class Driver {
  public:
    Driver() : own_folder_(PointDriverAtDevices()) {
        if (jz_scanner_initialize(&OnDriverEvent, nullptr) != JZ_SCANNER_OK) return;
        char resource[128] = {};
        if (jz_scanner_open(&handle_, kDeviceName, 0, nullptr, nullptr, nullptr, resource) !=
            JZ_SCANNER_OK)
            handle_ = nullptr;
    }
    ~Driver() {
        if (handle_) jz_scanner_close(handle_, 1);
        jz_scanner_uninitialize();
        std::error_code ignored;
        if (!own_folder_.empty()) std::filesystem::remove_all(own_folder_, ignored);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Scans `sheets` sheets; returns when each page arrived, nothing when the scan did not start.
    std::vector<PageMark> Scan(int sheets, bool keep_first) {
        if (!handle_) return {};
        DriverEvents& e = Events();
        {
            std::lock_guard<std::mutex> guard(e.lock);
            e.marks.clear();
            e.finished = false;
            e.keep_next_page = keep_first;
        }
        if (jz_scanner_start(handle_, nullptr, sheets) != JZ_SCANNER_OK) return {};
        std::unique_lock<std::mutex> guard(e.lock);
        e.changed.wait(guard, [&] { return e.finished; });
        return e.marks;
    }

  private:
    std::string own_folder_;
    SCANNERHANDLE handle_ = nullptr;
};

Driver& TheDriver() {
    static Driver driver;
    return driver;
}

const ScannedPage& Page() {
    static const ScannedPage page = [] {
        TheDriver().Scan(1, true);
        std::lock_guard<std::mutex> guard(Events().lock);
        return Events().kept;
    }();
    return page;
}

struct ImageCloser {
    void operator()(JzImage image) const { JzBase_DestroyImage(image); }
};
using Image = std::unique_ptr<JzImageObj, ImageCloser>;

// The page wrapped the way the service wraps it: rows used in place.
Image PageImage(const ScannedPage& page) {
    JzImageInfo info{uint32_t(page.width), uint32_t(page.height), JZ_IMAGE_RGB,
                     uint32_t(page.bytes_per_line), JZ_ORIGIN_TOP};
    JzImage image = nullptr;
    JzBase_CreateImageFromData(const_cast<uint8_t*>(page.rows.data()), &info, nullptr, 0,
                               JZ_ORIGIN_TOP, &image);
    if (image) JzBase_SetImageResolution(image, 300, 300);
    return Image(image);
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name)).string();
}

bool PageUsable(benchmark::State& state) {
    const ScannedPage& page = Page();
    if (page.format == 1 && !page.rows.empty()) return true;
    state.SkipWithError("the virtual scanner delivered no colour page");
    return false;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Page generation, from one page event to the next, so the start of a scan
// does not count. Medians keep out the moments when another process took the
// CPU; the CPU time is the driver thread's own.
void BM_DriverPage(benchmark::State& state) {
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        std::vector<PageMark> marks = TheDriver().Scan(kDriverPages, false);
        if (marks.size() < 2) {
            state.SkipWithError("the virtual scanner did not scan");
            return;
        }
        for (size_t i = 1; i < marks.size(); ++i) {
            wall.push_back((marks[i].wall - marks[i - 1].wall) * 1000.0);
            cpu.push_back((marks[i].cpu - marks[i - 1].cpu) * 1000.0);
        }
    }
    state.counters["pages"] = double(wall.size());
    state.counters["ms_per_page"] = Median(wall);
    state.counters["cpu_ms_per_page"] = Median(cpu);
}

// One TurboJPEG compression of the page; returns the JPEG size, 0 on failure.
template <typename Use>
unsigned long EncodeWithTurboJpeg(tjhandle tj, const ScannedPage& page, Use use) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj, page.rows.data(), page.width, page.bytes_per_line, page.height,
                         TJPF_RGB, &out, &size, TJSAMP_420, kQuality, 0);
    if (rc == 0) use(out, size);
    tjFree(out);
    return rc == 0 ? size : 0;
}

void BM_TurboJpegEncode(benchmark::State& state) {
    if (!PageUsable(state)) return;
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    unsigned long size = 0;
    for (auto _ : state)
        size = EncodeWithTurboJpeg(tj.get(), Page(), [](unsigned char* out, unsigned long) {
            benchmark::DoNotOptimize(out);
        });
    state.counters["jpeg_bytes"] = double(size);
}

// Each page goes to a new file, as in the service: rewriting one file would
// make the file system flush the old data on every close.
class NewFiles {
  public:
    explicit NewFiles(const char* stem) : folder_(TempPath(stem)) {
        std::filesystem::create_directory(folder_);
    }
    ~NewFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    NewFiles(const NewFiles&) = delete;
    NewFiles& operator=(const NewFiles&) = delete;

    std::string Next() { return folder_ + "/" + std::to_string(++count_) + ".jpg"; }
    std::string Last() const { return folder_ + "/" + std::to_string(count_) + ".jpg"; }

  private:
    std::string folder_;
    int count_ = 0;
};

void BM_TurboJpegEncodeFile(benchmark::State& state) {
    if (!PageUsable(state)) return;
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    NewFiles files("tj_pages");
    for (auto _ : state) {
        EncodeWithTurboJpeg(tj.get(), Page(), [&](unsigned char* out, unsigned long size) {
            std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(files.Next().c_str(), "wb"),
                                                       std::fclose);
            if (file) std::fwrite(out, 1, size, file.get());
        });
    }
}

void BM_JzImgFmtSaveJpegFile(benchmark::State& state) {
    if (!PageUsable(state)) return;
    Image image = PageImage(Page());
    JzSaveOptions options{kQuality, 0, kQuality};
    NewFiles files("ours_pages");
    for (auto _ : state) {
        if (JzImgFmt_SaveImage(image.get(), 0, &options, files.Next().c_str()) != 0) {
            state.SkipWithError("JzImgFmt_SaveImage failed");
            break;
        }
    }
    std::error_code ignored;
    state.counters["jpeg_bytes"] = double(std::filesystem::file_size(files.Last(), ignored));
}

}  // namespace

// Fontconfig keeps one configuration block for the life of the process; the
// leak checker of sanitizer builds would otherwise report it at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Repetitions give a median that a burst of load on a shared machine does not move.
BENCHMARK(BM_DriverPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TurboJpegEncode)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5);
BENCHMARK(BM_TurboJpegEncodeFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5);
BENCHMARK(BM_JzImgFmtSaveJpegFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5);

BENCHMARK_MAIN();
