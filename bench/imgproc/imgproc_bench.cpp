// Page processing on an A4 page at 300 dpi (2480 x 3508, RGB) of English and
// Chinese text, each next to a reference doing the same work with the
// underlying libraries, so every figure reads as a ratio:
//   blank check      against one JPEG encode of the page (target under 5 %)
//   crop and deskew  against Leptonica's own skew finding and turn (<= 1.2)
//   240 px thumbnail against a TurboJPEG decode scaled to 1/8 (<= 1.2)
//   text direction   (no reference)
//   OCR to PDF       against the tesseract command on the same page (<= 1.05)
// The OCR figures take seconds per page and run few iterations, in wall time
// (the command's work happens in a child process).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "JzImgFmt.h"
#include "JzImgProc.h"
#include "page_fixture.h"
#include "pix_convert.h"

namespace {

using imgtest::Image;

const Image& TextPage() {
    static Image page = [] {
        pagetest::PageLayout layout;
        layout.dpi = 300;
        layout.font_pt = 11;
        layout.family = "Noto Serif CJK SC";
        for (int i = 0; i < 18; ++i) {
            layout.lines.push_back("Line " + std::to_string(i) +
                                   ": the scanning service keeps every page in a named batch.");
            layout.lines.push_back("第" + std::to_string(i) +
                                   "行：扫描服务将每一页保存在指定的批次中。");
        }
        return pagetest::RenderPage(layout);
    }();
    return page;
}

// The text page fed 5 degrees crooked, on a dark scanner background.
const Image& SkewedScan() {
    static Image scan = pagetest::OnBackground(TextPage().get(), 5.0, 30, 60);
    return scan;
}

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name)).string();
}

void BM_BlankCheck_Ours(benchmark::State& state) {
    for (auto _ : state) {
        int blank = 0;
        JzImgProc_ImageBlankCheck(TextPage().get(), nullptr, &blank);
        benchmark::DoNotOptimize(blank);
    }
}
BENCHMARK(BM_BlankCheck_Ours)->Unit(benchmark::kMillisecond);

void BM_BlankCheck_Ref_JpegEncode(benchmark::State& state) {
    for (auto _ : state) {
        JzBuffer buffer = nullptr;
        JzImgFmt_SaveJpegImageToBuffer(TextPage().get(), nullptr, &buffer);
        JzBase_DestroyBuffer(buffer);
    }
}
BENCHMARK(BM_BlankCheck_Ref_JpegEncode)->Unit(benchmark::kMillisecond);

void BM_Deskew_Ours(benchmark::State& state) {
    for (auto _ : state) {
        JzImage out = nullptr;
        JzImgProc_ImageAutoCrop(SkewedScan().get(), 1, 1, 1, 0, 0, 0, 0, 1, &out);
        JzBase_DestroyImage(out);
    }
}
BENCHMARK(BM_Deskew_Ours)->Unit(benchmark::kMillisecond);

// Leptonica on its own image: binarise, find the skew, turn the page by it.
void BM_Deskew_Ref_Leptonica(benchmark::State& state) {
    jzimgproc::PixPtr pix = jzimgproc::ToPix(SkewedScan().get());
    for (auto _ : state) {
        jzimgproc::PixPtr binary(pixConvertTo1(pix.get(), 128));
        l_float32 angle = 0, confidence = 0;
        pixFindSkew(binary.get(), &angle, &confidence);
        if (confidence < 3) state.SkipWithError("Leptonica found no skew");
        jzimgproc::PixPtr straight(pixRotate(pix.get(), angle * 3.14159265f / 180,
                                             L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
        benchmark::DoNotOptimize(straight.get());
    }
}
BENCHMARK(BM_Deskew_Ref_Leptonica)->Unit(benchmark::kMillisecond);

void BM_Thumbnail_Ours(benchmark::State& state) {
    JzImage thumb = nullptr;
    JzBase_CreateImage(170, 240, JZ_IMAGE_RGB, JZ_ORIGIN_TOP, &thumb);
    for (auto _ : state) JzImgProc_ResizeImage(TextPage().get(), thumb, 1);
    JzBase_DestroyImage(thumb);
}
BENCHMARK(BM_Thumbnail_Ours)->Unit(benchmark::kMillisecond);

void BM_Thumbnail_Ref_TurboJpegScaledDecode(benchmark::State& state) {
    JzBuffer buffer = nullptr;
    JzImgFmt_SaveJpegImageToBuffer(TextPage().get(), nullptr, &buffer);
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> out(size_t{310} * 439 * 3 + 4096);
    for (auto _ : state)
        tjDecompress2(tj, JzBase_GetBufferData(buffer), JzBase_GetBufferSize(buffer), out.data(),
                      310, 0, 439, TJPF_RGB, TJFLAG_FASTDCT);
    tjDestroy(tj);
    JzBase_DestroyBuffer(buffer);
}
BENCHMARK(BM_Thumbnail_Ref_TurboJpegScaledDecode)->Unit(benchmark::kMillisecond);

void BM_Direction_Ours(benchmark::State& state) {
    JzOCRMgr manager = nullptr;
    JzImgProc_CreateOCRMgr(&manager);
    Image turned = pagetest::QuarterTurns(TextPage().get(), 1);
    int direction = 0;
    JzImgProc_ImageTextDirectOCR(manager, turned.get(), &direction);  // loads the engine
    for (auto _ : state) JzImgProc_ImageTextDirectOCR(manager, turned.get(), &direction);
    if (direction != JZ_DIRECTION_TURN_LEFT) state.SkipWithError("wrong direction");
    JzImgProc_DestroyOCRMgr(manager);
}
BENCHMARK(BM_Direction_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);

// As the service writes an "ocr-pdf" page: a manager per page.
void BM_OcrToPdf_Ours(benchmark::State& state) {
    std::string path = TempPath("ours.pdf");
    for (auto _ : state) {
        JzOCRMgr manager = nullptr;
        JzImgProc_CreateOCRMgr(&manager);
        if (JzImgProc_ImageOCRToFile(manager, TextPage().get(), 0, path.c_str()) != 0)
            state.SkipWithError("OCR failed");
        JzImgProc_DestroyOCRMgr(manager);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_OcrToPdf_Ours)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Bounded work: an empty page ends at once (the engines already loaded).
void BM_OcrToPdf_EmptyPage(benchmark::State& state) {
    Image blank = pagetest::Plain(2480, 3508, JZ_IMAGE_GRAY, 255, 300);
    std::string path = TempPath("empty.pdf");
    JzOCRMgr manager = nullptr;
    JzImgProc_CreateOCRMgr(&manager);
    JzImgProc_ImageOCRToFile(manager, blank.get(), 0, path.c_str());
    for (auto _ : state) JzImgProc_ImageOCRToFile(manager, blank.get(), 0, path.c_str());
    JzImgProc_DestroyOCRMgr(manager);
    std::filesystem::remove(path);
}
BENCHMARK(BM_OcrToPdf_EmptyPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OcrToPdf_Ref_TesseractCommand(benchmark::State& state) {
    std::string png = TempPath("page.png"), base = TempPath("ref");
    JzImgFmt_SaveImage(TextPage().get(), JZ_FMT_PNG, nullptr, png.c_str());
    std::string command =
        "tesseract '" + png + "' '" + base + "' -l chi_sim+eng --dpi 300 pdf >/dev/null 2>&1";
    // The command's processor time, comparable with the CPU column of ours
    // when the machine is busy and wall times wander.
    auto child_seconds = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double before = child_seconds();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tesseract failed");
    state.counters["command_cpu_ms"] =
        benchmark::Counter((child_seconds() - before) * 1000 / double(state.iterations()));
    std::filesystem::remove(png);
    std::filesystem::remove(base + ".pdf");
}
BENCHMARK(BM_OcrToPdf_Ref_TesseractCommand)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
