// The object behind a JzOCRMgr handle: the recognition data folder and the
// two Tesseract engines (orientation detection, and text recognition for
// Chinese and English), each loaded on first use and kept for later calls.
// One lock serialises every call, so a manager may pass between threads.
#pragma once

#include <tesseract/baseapi.h>

#include <memory>
#include <mutex>
#include <string>

#include "JzImgProc.h"
#include "pix_convert.h"

namespace jzimgproc {

// Pages are refused beyond this many pixels: recognition time grows with the
// area, and no scanned page comes near it (A3 at 600 dpi is 70 million).
constexpr uint64_t kMaxOcrPixels = 80'000'000;
// Tesseract cannot find text lines on smaller images.
constexpr uint32_t kMinOcrSide = 16;
// Upper bound on the recognition of one page.
constexpr int kOcrDeadlineMs = 120'000;

// The whole page as a Leptonica image fit for recognition, or null when it is
// too small or too large.
PixPtr OcrInput(JzImage image);

// Hands the page to an engine with its resolution (300 dpi when unknown).
void SetPage(tesseract::TessBaseAPI* api, PIX* pix, tesseract::PageSegMode mode);

}  // namespace jzimgproc

struct JzOCRMgrObj {
    std::mutex lock;
    std::string data_path;  // tessdata folder, with a trailing separator
    std::unique_ptr<tesseract::TessBaseAPI> orientation;
    std::unique_ptr<tesseract::TessBaseAPI> text;

    // The engines, loaded when first asked for; null when loading failed.
    tesseract::TessBaseAPI* Orientation();
    tesseract::TessBaseAPI* Text();
};
