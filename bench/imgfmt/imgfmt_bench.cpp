// JPEG save and load of a synthetic A4 page at 300 dpi (2480 x 3508, RGB),
// next to the same work done by TurboJPEG directly, and multi-page PDF and
// TIFF writing: time per page and how far resident memory grows while the
// document is written (it must not grow with the page count).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "JzBaseImage.h"
#include "JzImgFmt.h"

namespace {

// Pixel size of an A4 page at 300 dpi. kQuality is passed as the first and third JzSaveOptions
// values and as the TurboJPEG quality.
constexpr uint32_t kWidth = 2480, kHeight = 3508;
constexpr int kQuality = 80;

// Deleter that lets Image release a JzImage through JzBase_DestroyImage.
struct ImageCloser {
    void operator()(JzImage image) const { JzBase_DestroyImage(image); }
};
using Image = std::unique_ptr<JzImageObj, ImageCloser>;

// Text-like strokes on a tinted background: the mix of flat areas and sharp
// edges of a scanned letter.
Image A4Page(uint32_t type) {
    JzImage raw = nullptr;
    // Return codes are unchecked. Rows are addressed by info.stride, not by the width, which also
    // covers the packed bilevel layout.
    JzBase_CreateImage(kWidth, kHeight, type, JZ_ORIGIN_TOP, &raw);
    Image page(raw);
    JzImageInfo info{};
    uint8_t* data = nullptr;
    JzBase_GetImageInfo(raw, &info);
    JzBase_GetImageData(raw, &data);
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = data + size_t{y} * info.stride;
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Rows with y mod 60 below 30 form 30-row text bands. Within them, (7x + 3y) mod 23
            // below 4 inks about 4 in 23 pixels, only for x from 201 to 2279. For example, x = 207
            // and y = 0 gives 1449 = 23 × 63, remainder 0, so that pixel is ink.
            bool ink = (y % 60 < 30) && ((x * 7 + y * 3) % 23 < 4) && x > 200 && x < 2280;
            if (type == JZ_IMAGE_BW) {
                // Bilevel rows pack 8 pixels per byte, most significant bit first: x = 10 lands in
                // byte 1 with mask 0x20.
                uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
                row[x / 8] = static_cast<uint8_t>(ink ? row[x / 8] | mask : row[x / 8] & ~mask);
            } else {
                // Paper varies from 235 to 250 with x + y, so the encoder does not see a perfectly
                // flat field. Ink is 20, and the third channel is 90 on ink and v − 10 on paper,
                // which gives the tint.
                uint8_t v = ink ? 20 : static_cast<uint8_t>(235 + (x + y) % 16);
                row[x * 3] = v;
                row[x * 3 + 1] = v;
                row[x * 3 + 2] = static_cast<uint8_t>(ink ? 90 : v - 10);
            }
        }
    }
    // 300 by 300 matches the A4 pixel size chosen above.
    JzBase_SetImageResolution(raw, 300, 300);
    return page;
}

std::string TempPath(const char* name) {
    // The process id prefix keeps concurrent runs apart, e.g. pid 4242 and "bench.jpg" give
    // 4242bench.jpg in the temp directory.
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name)).string();
}

const Image& ColourPage() {
    // Generated on the first call and then shared by every colour benchmark for the program's
    // life.
    static Image page = A4Page(JZ_IMAGE_RGB);
    return page;
}

std::vector<uint8_t> ReferenceJpeg() {
    JzBuffer buffer = nullptr;
    // Null options, unlike the kQuality options of the save benchmarks, so this JPEG uses the
    // library's own settings.
    JzImgFmt_SaveJpegImageToBuffer(ColourPage().get(), nullptr, &buffer);
    std::vector<uint8_t> bytes(JzBase_GetBufferData(buffer),
                               JzBase_GetBufferData(buffer) + JzBase_GetBufferSize(buffer));
    JzBase_DestroyBuffer(buffer);
    return bytes;
}

void BM_Save_Ours_JpegToBuffer(benchmark::State& state) {
    JzSaveOptions options{kQuality, 0, kQuality};
    for (auto _ : state) {
        JzBuffer buffer = nullptr;
        JzImgFmt_SaveJpegImageToBuffer(ColourPage().get(), &options, &buffer);
        // DoNotOptimize keeps the encode from being discarded. Freeing the buffer each iteration
        // stops memory from piling up across iterations.
        benchmark::DoNotOptimize(JzBase_GetBufferSize(buffer));
        JzBase_DestroyBuffer(buffer);
    }
}

void BM_Save_Ours_JpegFile(benchmark::State& state) {
    JzSaveOptions options{kQuality, 0, kQuality};
    std::string path = TempPath("bench.jpg");
    // Every iteration overwrites the same path, so the file is created once and then rewritten.
    for (auto _ : state) JzImgFmt_SaveImage(ColourPage().get(), 0, &options, path.c_str());
    std::filesystem::remove(path);
}

void BM_Save_TurboJpeg(benchmark::State& state) {
    // The handle is made once outside the loop, so only compression is timed.
    tjhandle tj = tjInitCompress();
    JzImageInfo info{};
    uint8_t* data = nullptr;
    JzBase_GetImageInfo(ColourPage().get(), &info);
    JzBase_GetImageData(ColourPage().get(), &data);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // Pitch comes from the image stride, with 4:2:0 subsampling and the same quality as ours,
        // to match BM_Save_Ours_JpegToBuffer.
        tjCompress2(tj, data, kWidth, static_cast<int>(info.stride), kHeight, TJPF_RGB, &out, &size,
                    TJSAMP_420, kQuality, 0);
        benchmark::DoNotOptimize(size);
        tjFree(out);
    }
    tjDestroy(tj);
}

// The file form of the comparison: TurboJPEG's output written to a file.
void BM_Save_TurboJpegFile(benchmark::State& state) {
    tjhandle tj = tjInitCompress();
    JzImageInfo info{};
    uint8_t* data = nullptr;
    JzBase_GetImageInfo(ColourPage().get(), &info);
    JzBase_GetImageData(ColourPage().get(), &data);
    std::string path = TempPath("bench_tj.jpg");
    for (auto _ : state) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(tj, data, kWidth, static_cast<int>(info.stride), kHeight, TJPF_RGB, &out, &size,
                    TJSAMP_420, kQuality, 0);
        // The write stays inside the timed loop so this compares with BM_Save_Ours_JpegFile.
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(out, 1, size, f);
            std::fclose(f);
        }
        tjFree(out);
    }
    tjDestroy(tj);
    std::filesystem::remove(path);
}

void BM_Load_Ours_JpegFile(benchmark::State& state) {
    // The JPEG is made and written before the loop, so each iteration times only the file read and
    // decode.
    std::vector<uint8_t> jpeg = ReferenceJpeg();
    std::string path = TempPath("load.jpg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    for (auto _ : state) {
        JzImage image = nullptr;
        JzImgFmt_LoadImage(path.c_str(), 0, nullptr, 0, JZ_ORIGIN_TOP, &image);
        JzBase_DestroyImage(image);
    }
    std::filesystem::remove(path);
}

void BM_Load_TurboJpeg(benchmark::State& state) {
    std::vector<uint8_t> jpeg = ReferenceJpeg();
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        int w = 0, h = 0, subsamp = 0, cs = 0;
        // The header is read every iteration to size the buffer: 2480 × 3 × 3508 = 26,099,520
        // bytes. Casting w to uint32_t and then size_t keeps the product in size_t.
        tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &cs);
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t{static_cast<uint32_t>(w)} * 3 * h]);
        // A pitch of 0 makes TurboJPEG use w × 3 bytes per row for TJPF_RGB, matching the
        // allocation.
        tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.get(), w, 0, h, TJPF_RGB, 0);
        benchmark::DoNotOptimize(pixels.get());
    }
    tjDestroy(tj);
}

// Resident set size now, in bytes.
double ResidentBytes() {
    // The first two statm fields are total and resident size in pages. A failed read leaves
    // resident at 0, so the result is 0.
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // Pages times the system page size, e.g. 5000 pages × 4096 = 20,480,000 bytes.
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Writes state.range(0) pages; reports time per page and the largest growth
// of resident memory over the run.
void WriteDocument(benchmark::State& state, const char* name, uint32_t type, int compression) {
    // The page is built once, outside the timed loop.
    Image page = A4Page(type);
    std::string path = TempPath(name);
    JzSaveOptions options{kQuality, compression, kQuality};
    const int64_t pages = state.range(0);
    double growth = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Each iteration takes its own baseline, while growth keeps the largest value over every
        // page of every iteration.
        double base = ResidentBytes();
        JzImageWriter writer = nullptr;
        JzImgFmt_OpenImageWriter(path.c_str(), 0, &writer);
        for (int64_t i = 0; i < pages; ++i) {
            JzImgFmt_SaveImageToWriter(writer, page.get(), &options);
            // Sampled after each page so the peak is seen while the document is still open. The
            // /proc read falls inside the timed span.
            growth = std::max(growth, ResidentBytes() - base);
        }
        JzImgFmt_CloseImageWriter(writer);
        // Steady-clock span from open to close, summed over iterations; it does not rely on the
        // framework's own timer.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Example: 100 pages in one iteration taking 2.5 s gives 2500 / 100 = 25 ms_per_page.
    state.counters["ms_per_page"] = seconds * 1000.0 / double(pages * state.iterations());
    state.counters["rss_growth_MiB"] = growth / (1024.0 * 1024.0);
    // The size of the file left by the last iteration, read before it is removed.
    state.counters["file_MiB"] = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::filesystem::remove(path);
}

void BM_Writer_PdfColour(benchmark::State& state) {
    WriteDocument(state, "bench.pdf", JZ_IMAGE_RGB, 0);
}
void BM_Writer_TiffJpegColour(benchmark::State& state) {
    WriteDocument(state, "bench.tif", JZ_IMAGE_RGB, JZ_TIFF_JPEG);
}
void BM_Writer_TiffG4Bilevel(benchmark::State& state) {
    WriteDocument(state, "bench_bw.tif", JZ_IMAGE_BW, JZ_TIFF_CCITT_G4);
}
void BM_Writer_OfdColour(benchmark::State& state) {
    WriteDocument(state, "bench.ofd", JZ_IMAGE_RGB, 0);
}

}  // namespace

BENCHMARK(BM_Save_Ours_JpegToBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_Ours_JpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_TurboJpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Ours_JpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_TurboJpeg)->Unit(benchmark::kMillisecond);
// Each size runs once, writing 10 or 100 pages, so comparing rss_growth_MiB between the two shows
// whether memory grows with the page count.
BENCHMARK(BM_Writer_PdfColour)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writer_TiffJpegColour)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writer_TiffG4Bilevel)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writer_OfdColour)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
