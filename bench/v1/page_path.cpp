// The legacy page path, per page, against the one piece of work it cannot
// avoid: a plain TurboJPEG encode of the same page (quality 80, 4:2:0, as
// JzImgFmt encodes colour pages).
//
//   BM_LegacyPagePath  the payload of a page event (A4, 300 dpi, colour) made
//                      an image, named by the folder's list, written through a
//                      temporary file, listed, and coded as the JPEG data URL
//                      the receiver gets. Its counters give the TurboJPEG
//                      encode of the same page, timed in the same iterations,
//                      and the ratio of the two, in wall time ("ratio") and in
//                      this thread's CPU time ("cpu_ratio", which other work on
//                      a shared machine moves less).
//
// Two pages: the virtual scanner's own page (what users scan here) and a
// noisier text page whose JPEG is over twice as large, so the steps that grow
// with the JPEG (write, Base64) weigh more. Repetitions give the smallest,
// median and largest ratio of five runs.
//
// The folder is emptied between iterations (untimed), so every page is the
// first of its list, as the list read and write are not what is measured.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scanner_page.h"
#include "v1/ImageFolder.h"
#include "v1/ScannedPage.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kQuality = 80;

// A white page with lines of dark word-like strokes, so the encoder sees
// what a scanned text page gives it.
const bench::ScannedPage& TextPage() {
    static const bench::ScannedPage page = [] {
        bench::ScannedPage out{kWidth, kHeight, kWidth * 3, 1, {}};
        out.rows.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0xF4);
        std::mt19937 random(7);
        for (int line = 200; line + 40 < kHeight - 200; line += 70) {
            for (int x = 200; x < kWidth - 200;) {
                const int word = 40 + static_cast<int>(random() % 160);
                for (int y = line; y < line + 36; ++y)
                    for (int dx = 0; dx < word && x + dx < kWidth - 200; ++dx)
                        if (random() % 3 == 0) {
                            uint8_t* p = &out.rows[(static_cast<size_t>(y) * kWidth + x + dx) * 3];
                            p[0] = p[1] = p[2] = static_cast<uint8_t>(20 + random() % 60);
                        }
                x += word + 30;
            }
        }
        return out;
    }();
    return page;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_LegacyPagePath(benchmark::State& state, const bench::ScannedPage& (*source)()) {
    const bench::ScannedPage& scanned = source();
    if (scanned.format != 1 || scanned.rows.empty()) {
        state.SkipWithError("no colour page");
        return;
    }
    std::vector<uint8_t> rows = scanned.rows;
    sane_image page{};
    page.header.format = SANE_FRAME_RGB;
    page.header.last_frame = SANE_TRUE;
    page.header.depth = 8;
    page.header.pixels_per_line = scanned.width;
    page.header.lines = scanned.height;
    page.header.bytes_per_line = scanned.bytes_per_line;
    page.data = rows.data();

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("v1_page_path_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const ver_1::PagePlacement where{folder.string() + "/", "jpg", "", false};
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);

    double path_seconds = 0, turbo_seconds = 0, path_cpu = 0, turbo_cpu = 0;
    size_t url_bytes = 0;
    for (auto _ : state) {
        const double cpu_start = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        ver_1::StoredPage stored;
        if (ver_1::StoreScannedPage(page, where, &stored) != 0) {
            state.SkipWithError("page not stored");
            break;
        }
        const auto stored_at = std::chrono::steady_clock::now();
        const double cpu_stored = ThreadCpuSeconds();
        url_bytes = stored.data_url.size();

        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(tj.get(), rows.data(), scanned.width, scanned.bytes_per_line, scanned.height,
                    TJPF_RGB, &jpeg, &size, TJSAMP_420, kQuality, 0);
        tjFree(jpeg);
        const auto encoded_at = std::chrono::steady_clock::now();
        const double cpu_encoded = ThreadCpuSeconds();

        path_seconds += Seconds(stored_at - start);
        turbo_seconds += Seconds(encoded_at - stored_at);
        path_cpu += cpu_stored - cpu_start;
        turbo_cpu += cpu_encoded - cpu_stored;
        state.SetIterationTime(Seconds(stored_at - start));

        state.PauseTiming();
        std::filesystem::remove(stored.path);
        ver_1::WriteImageList(where.folder, {});
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && turbo_seconds > 0) {
        state.counters["turbojpeg_ms"] = turbo_seconds / n * 1e3;
        state.counters["ratio"] = path_seconds / turbo_seconds;
        if (turbo_cpu > 0) state.counters["cpu_ratio"] = path_cpu / turbo_cpu;
        state.counters["url_KiB"] = static_cast<double>(url_bytes) / 1024;
    }
}

double Smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void PagePathRuns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(20)
        ->Repetitions(5)
        ->ComputeStatistics("min", Smallest)
        ->ComputeStatistics("max", Largest);
}

}  // namespace

BENCHMARK_CAPTURE(BM_LegacyPagePath, scanner_page, &bench::VirtualScannerPage)->Apply(PagePathRuns);
BENCHMARK_CAPTURE(BM_LegacyPagePath, text_page, &TextPage)->Apply(PagePathRuns);

BENCHMARK_MAIN();
