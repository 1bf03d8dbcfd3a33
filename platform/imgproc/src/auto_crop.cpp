// Crop and deskew. The page is told from the scanner's background by its
// level on a sampled copy of the scan; the straight edges of the largest
// page-coloured region give the skew (least-squares lines through the
// page's outline, which text-free pages have too). Only the page's bounding
// box is turned, then cut tight to the straightened page. When no page stands
// out from the background, the text lines give the skew and the whole image is
// kept.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "JzImgProc.h"
#include "pix_convert.h"

namespace jzimgproc {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Below this the turn is not worth its blur.
constexpr double kMinAngle = 0.05 * kPi / 180;
constexpr double kMaxAngle = 15 * kPi / 180;
// Smallest level difference between page and background that counts.
constexpr int kMinContrast = 40;
// Images smaller than this are returned as they are.
constexpr int kMinSide = 16;

struct Levels {
    int background;
    int paper;
};

int MedianOf(std::vector<int>& values) {
    if (values.empty()) return 0;
    auto mid = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// Median of the outer ring (background) and of the central half (paper).
Levels MeasureLevels(PIX* grey) {
    int w = pixGetWidth(grey), h = pixGetHeight(grey);
    int ring = std::max(1, std::min(w, h) / 50);
    std::vector<int> outer, inner;
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = pixGetData(grey) + static_cast<size_t>(y) * pixGetWpl(grey);
        bool edge_row = y < ring || y >= h - ring;
        bool mid_row = y >= h / 4 && y < h - h / 4;
        for (int x = 0; x < w; ++x) {
            if (edge_row || x < ring || x >= w - ring)
                outer.push_back(GET_DATA_BYTE(line, x));
            else if (mid_row && x >= w / 4 && x < w - w / 4)
                inner.push_back(GET_DATA_BYTE(line, x));
        }
    }
    return Levels{MedianOf(outer), MedianOf(inner)};
}

// Reduction that brings the long side to about a thousand pixels.
int SampleFactor(uint32_t w, uint32_t h) {
    return std::max(1, static_cast<int>(std::max(w, h) / 1000));
}

// 1 where the sampled grey is on the page's side of the threshold.
PixPtr PageMask(PIX* grey, const Levels& levels, int threshold) {
    PixPtr mask(pixThresholdToBinary(grey, threshold));  // 1 = darker
    if (mask && levels.paper > levels.background) pixInvert(mask.get(), mask.get());
    return mask;
}

// Bounding box of the largest 8-connected region of the mask.
std::optional<BOX> LargestRegion(PIX* mask) {
    BOXA* boxes = pixConnCompBB(mask, 8);
    if (!boxes) return std::nullopt;
    std::optional<BOX> best;
    int64_t best_area = 0;
    for (int i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 x, y, w, h;
        if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0) continue;
        if (int64_t{w} * h > best_area) {
            best_area = int64_t{w} * h;
            best = BOX{x, y, w, h, 0};
        }
    }
    boxaDestroy(&boxes);
    return best;
}

// Slope of the least-squares line through the points, refitted without the
// points more than two pixels off the first fit; nullopt for too few points.
std::optional<double> FitSlope(const std::vector<std::pair<double, double>>& points) {
    auto fit = [](const std::vector<std::pair<double, double>>& p, double& a, double& b) {
        double n = static_cast<double>(p.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (auto [x, y] : p) sx += x, sy += y, sxx += x * x, sxy += x * y;
        double d = n * sxx - sx * sx;
        if (p.size() < 8 || d == 0) return false;
        a = (n * sxy - sx * sy) / d;
        b = (sy - a * sx) / n;
        return true;
    };
    double a = 0, b = 0;
    if (!fit(points, a, b)) return std::nullopt;
    std::vector<std::pair<double, double>> kept;
    for (auto [x, y] : points)
        if (std::fabs(y - (a * x + b)) <= 2.0) kept.emplace_back(x, y);
    if (!fit(kept, a, b)) return std::nullopt;
    return a;
}

// Clockwise skew of the page in radians, from the four edges of its region:
// the first page pixel met from each side along the middle 60 % of the box.
// Edges lying on the image border say nothing and are skipped.
std::optional<double> EdgeSkew(PIX* mask, const BOX& box) {
    int w = pixGetWidth(mask), h = pixGetHeight(mask), wpl = pixGetWpl(mask);
    const l_uint32* data = pixGetData(mask);
    auto on = [&](int x, int y) {
        return GET_DATA_BIT(data + static_cast<size_t>(y) * wpl, x) != 0;
    };
    std::vector<std::pair<double, double>> top, bottom, left, right;
    for (int x = box.x + box.w / 5; x < box.x + box.w - box.w / 5; ++x) {
        int y = box.y;
        while (y < box.y + box.h && !on(x, y)) ++y;
        if (y > 0 && y < box.y + box.h) top.emplace_back(x, y);
        y = box.y + box.h - 1;
        while (y >= box.y && !on(x, y)) --y;
        if (y >= box.y && y < h - 1) bottom.emplace_back(x, y);
    }
    for (int y = box.y + box.h / 5; y < box.y + box.h - box.h / 5; ++y) {
        int x = box.x;
        while (x < box.x + box.w && !on(x, y)) ++x;
        if (x > 0 && x < box.x + box.w) left.emplace_back(y, x);
        x = box.x + box.w - 1;
        while (x >= box.x && !on(x, y)) --x;
        if (x >= box.x && x < w - 1) right.emplace_back(y, x);
    }
    double sum = 0;
    int count = 0;
    for (auto* edge : {&top, &bottom}) {
        if (auto slope = FitSlope(*edge)) sum += std::atan(*slope), ++count;
    }
    for (auto* edge : {&left, &right}) {
        if (auto slope = FitSlope(*edge)) sum += std::atan(-*slope), ++count;
    }
    if (!count) return std::nullopt;
    return sum / count;
}

// Clockwise skew of the text lines in radians, when they are clear enough.
std::optional<double> TextSkew(PIX* grey) {
    PixPtr binary(pixConvertTo1(grey, 130));
    if (!binary) return std::nullopt;
    l_float32 angle = 0, confidence = 0, score = 0;
    if (pixFindSkewSweepAndSearchScore(binary.get(), &angle, &confidence, &score, 4, 2, 0.0, 15.0,
                                       1.0, 0.01) != 0 ||
        confidence < 3.0)
        return std::nullopt;
    // Leptonica reports the turn that corrects the skew.
    return -angle * kPi / 180;
}

struct Request {
    bool crop;
    bool deskew;
    bool fill;
    int margins[4];  // left, top, right, bottom
    bool auto_level;
};

// The box grown by the margins and clipped to w x h.
BOX WithMargins(const BOX& box, const Request& r, int w, int h) {
    int x0 = std::max(0, box.x - std::max(0, r.margins[0]));
    int y0 = std::max(0, box.y - std::max(0, r.margins[1]));
    int x1 = std::min(w, box.x + box.w + std::max(0, r.margins[2]));
    int y1 = std::min(h, box.y + box.h + std::max(0, r.margins[3]));
    return BOX{x0, y0, x1 - x0, y1 - y0, 0};
}

// The page region of a sampled grey image, scaled back by factor and pulled
// in by one sample and two pixels on every side, so no background survives
// the sampling or the jagged edges of a turned 1-bit page.
std::optional<BOX> PageBox(PIX* grey, int factor, const Levels& levels, int threshold, int w,
                           int h) {
    PixPtr mask = PageMask(grey, levels, threshold);
    if (!mask) return std::nullopt;
    auto region = LargestRegion(mask.get());
    if (!region || region->w < 3 || region->h < 3) return std::nullopt;
    int x0 = (region->x + 1) * factor + 2, y0 = (region->y + 1) * factor + 2;
    int x1 = std::min(w, (region->x + region->w - 1) * factor - 2);
    int y1 = std::min(h, (region->y + region->h - 1) * factor - 2);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return BOX{x0, y0, x1 - x0, y1 - y0, 0};
}

// A copy of the whole image, or of the box, whatever region the caller set.
ImagePtr CopyOf(JzImage image, const BOX* box) {
    JzRect saved{};
    JzBase_GetImageROI(image, &saved);
    JzImageInfo info{};
    JzBase_GetImageInfo(image, &info);
    JzRect part =
        box ? JzRect{box->x, box->y, box->x + box->w, box->y + box->h}
            : JzRect{0, 0, static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)};
    JzImage copy = nullptr;
    if (JzBase_SetImageROI(image, &part) == 0) JzBase_CloneImage(image, 0, 0, &copy);
    JzBase_SetImageROI(image, &saved);
    return ImagePtr(copy);
}

ImagePtr Process(JzImage image, const ImageView& view, const Request& r) {
    const int w = static_cast<int>(view.info.width), h = static_cast<int>(view.info.height);
    if (w < kMinSide || h < kMinSide) return CopyOf(image, nullptr);
    const int factor = SampleFactor(view.info.width, view.info.height);
    PixPtr grey = SampledGrey(view, factor);
    if (!grey) return nullptr;
    Levels levels = MeasureLevels(grey.get());
    bool page_found = std::abs(levels.paper - levels.background) >= kMinContrast;
    int threshold = r.auto_level ? (levels.paper + levels.background) / 2 : 128;

    std::optional<BOX> page;
    std::optional<double> skew;
    if (page_found) {
        PixPtr mask = PageMask(grey.get(), levels, threshold);
        auto region = mask ? LargestRegion(mask.get()) : std::nullopt;
        if (region) {
            page = BOX{region->x * factor, region->y * factor, region->w * factor,
                       region->h * factor, 0};
            if (r.deskew) skew = EdgeSkew(mask.get(), *region);
        }
    }
    if (!page) page_found = false;
    if (r.deskew && !skew) skew = TextSkew(grey.get());
    bool turn = skew && std::fabs(*skew) >= kMinAngle && std::fabs(*skew) <= kMaxAngle;

    if (!turn) {
        if (!r.crop || !page_found) return CopyOf(image, nullptr);
        auto tight = PageBox(grey.get(), factor, levels, threshold, w, h);
        if (!tight) return CopyOf(image, nullptr);
        BOX kept = WithMargins(*tight, r, w, h);
        return CopyOf(image, &kept);
    }

    bool dark_background = levels.background < levels.paper;
    int exposed = (r.fill && !r.crop) ? (levels.paper >= 128 ? L_BRING_IN_WHITE : L_BRING_IN_BLACK)
                                      : (dark_background ? L_BRING_IN_BLACK : L_BRING_IN_WHITE);
    if (!page_found || !r.crop) {
        // Same size as the scan: turned about its centre.
        PixPtr pix = ToPix(image);
        PixPtr turned(pix ? pixRotate(pix.get(), -*skew, L_ROTATE_AREA_MAP, exposed, 0, 0)
                          : nullptr);
        return FromPix(turned.get(), view.info.type);
    }
    // Only the page's box is turned: a rectangle turned upright about its
    // centre fits inside its crooked bounding box, so nothing is lost.
    int pad = 2 * factor;
    BOX around{std::max(0, page->x - pad), std::max(0, page->y - pad), 0, 0, 0};
    around.w = std::min(w, page->x + page->w + pad) - around.x;
    around.h = std::min(h, page->y + page->h + pad) - around.y;
    PixPtr part = ToPix(image, &around);
    if (!part) return nullptr;
    PixPtr turned(pixRotate(part.get(), -*skew, L_ROTATE_AREA_MAP, exposed, 0, 0));
    if (!turned) return nullptr;
    int tw = pixGetWidth(turned.get()), th = pixGetHeight(turned.get());
    int tfactor = SampleFactor(static_cast<uint32_t>(tw), static_cast<uint32_t>(th));
    PixPtr sampled(tfactor > 1 ? pixScaleByIntSampling(turned.get(), tfactor)
                               : pixClone(turned.get()));
    PixPtr tgrey(sampled ? pixConvertTo8(sampled.get(), 0) : nullptr);
    auto tight = tgrey ? PageBox(tgrey.get(), tfactor, levels, threshold, tw, th) : std::nullopt;
    if (!tight) return FromPix(turned.get(), view.info.type);
    BOX kept = WithMargins(*tight, r, tw, th);
    return FromPix(turned.get(), view.info.type, &kept);
}

}  // namespace
}  // namespace jzimgproc

using namespace jzimgproc;

extern "C" int JzImgProc_ImageAutoCrop(JzImage image, int crop, int deskew, int fill,
                                       int margin_left, int margin_top, int margin_right,
                                       int margin_bottom, int auto_level, JzImage* out) {
    if (!out) return -1;
    *out = nullptr;
    ImageView view;
    if (!view.Load(image)) return -1;
    try {
        Request request{crop != 0,
                        deskew != 0,
                        fill != 0,
                        {margin_left, margin_top, margin_right, margin_bottom},
                        auto_level != 0};
        ImagePtr made = Process(image, view, request);
        if (!made) return -1;
        *out = made.release();
        return 0;
    } catch (...) {
        return -1;
    }
}
