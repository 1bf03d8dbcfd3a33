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
// The driver is set up as bench/common/scanner_page.h says.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JzBaseImage.h"
#include "JzImgFmt.h"
#include "scanner_page.h"

namespace {

constexpr int kQuality = 80;
constexpr int kDriverPages = 20;

using bench::ScannedPage;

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
    const ScannedPage& page = bench::VirtualScannerPage();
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
        std::vector<bench::PageMark> marks = bench::ScanSheets(kDriverPages);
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
        size = EncodeWithTurboJpeg(
            tj.get(), bench::VirtualScannerPage(),
            [](unsigned char* out, unsigned long) { benchmark::DoNotOptimize(out); });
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
        EncodeWithTurboJpeg(tj.get(), bench::VirtualScannerPage(),
                            [&](unsigned char* out, unsigned long size) {
                                std::unique_ptr<FILE, int (*)(FILE*)> file(
                                    std::fopen(files.Next().c_str(), "wb"), std::fclose);
                                if (file) std::fwrite(out, 1, size, file.get());
                            });
    }
}

void BM_JzImgFmtSaveJpegFile(benchmark::State& state) {
    if (!PageUsable(state)) return;
    Image image = PageImage(bench::VirtualScannerPage());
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
