/*
 * Renders each sheet side as an RGB raster, the way the scanner would capture it, and turns a
 * sheet into the images delivered to the host. Place works out the window in sheet millimetres,
 * its pixel size at the chosen dpi and the rotation to apply. OutputSize and ComposeSide both use
 * it, so the reported size matches the composed image. ComposeSide paints the backing, maps the
 * window through cairo transforms, lets the side draw itself clipped to the sheet and copies the
 * surface out. ScanSheet composes one or two sides, then tones them, skips blanks, splits halves
 * and picks a colour mode for each image.
 */
#include "page_composer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "option_catalog.h"
#include "paper_sizes.h"

namespace vscanner {
namespace {

// The feeder's backing plate, seen wherever the window is larger than the sheet.
constexpr double kBacking = 0.93;

// Scan region in sheet millimetres; x is negative when a paper window is wider than the sheet.
struct Window {
    double x = 0, y = 0;  // top-left in sheet millimetres
    double width = 0, height = 0;
};

// Custom area corners may come in either order: min and fabs normalise them, and each side is at
// least 1 mm so the pixel size never drops to zero. Left 150 and right 50 give x 50 and width 100.
Window ScanWindow(const SidePage& page, const ScanSettings& settings) {
    if (settings.custom_area) {
        double left = std::min(settings.area_left, settings.area_right);
        double top = std::min(settings.area_top, settings.area_bottom);
        return {left, top, std::max(1.0, std::fabs(settings.area_right - settings.area_left)),
                std::max(1.0, std::fabs(settings.area_bottom - settings.area_top))};
    }
    PaperSize paper;
    // Match-source, the cropping choice and unknown paper all use the side's own size, so the
    // window is exactly the sheet.
    if (settings.paper == text::kMatchSource || settings.paper == text::kMaxSizeCrop ||
        !LookupPaper(settings.paper, paper))
        return {0, 0, page.width_mm, page.height_mm};
    // Sheets run centred through the feeder, so a wider window shows backing on both sides.
    return {(page.width_mm - paper.width_mm) / 2, 0, paper.width_mm, paper.height_mm};
}

// Lets unique_ptr release cairo contexts and surfaces with the matching destroy call.
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

struct Geometry {
    Window window;
    int width = 0, height = 0;  // window in pixels, before turning
    int turn = 0;               // clockwise image rotation
    int out_w = 0, out_h = 0;
};

// A negative orientation undoes the content rotation, so text turned 90 clockwise is turned 270
// and comes out upright. The back rotation adds 180 on top, and quarter turns swap the output
// sides: A4 at 200 dpi is 1654 x 2339 pixels, and a 90 turn gives 2339 x 1654.
Geometry Place(const SidePage& page, const ScanSettings& settings, bool back) {
    Geometry geometry;
    geometry.window = ScanWindow(page, settings);
    geometry.width = MmToPixels(geometry.window.width, settings.dpi);
    geometry.height = MmToPixels(geometry.window.height, settings.dpi);
    geometry.turn =
        settings.orientation < 0 ? (360 - page.content_rotation) % 360 : settings.orientation;
    if (back && settings.back_rotate_180) geometry.turn = (geometry.turn + 180) % 360;
    bool quarter = geometry.turn == 90 || geometry.turn == 270;
    geometry.out_w = quarter ? geometry.height : geometry.width;
    geometry.out_h = quarter ? geometry.width : geometry.height;
    return geometry;
}

}  // namespace

// Rounds to the nearest pixel and never returns less than 1, so cairo always gets a non-empty
// surface; 210 mm at 300 dpi gives 2480.
int MmToPixels(double mm, int dpi) {
    return std::max(1, static_cast<int>(std::lround(mm * dpi / 25.4)));
}

// Uses the same Place as ComposeSide, so it gives the size ComposeSide would produce without
// rendering anything.
void OutputSize(const SidePage& page, const ScanSettings& settings, bool back, int& width,
                int& height) {
    Geometry geometry = Place(page, settings, back);
    width = geometry.out_w;
    height = geometry.out_h;
}

Raster ComposeSide(const SidePage& page, const ScanSettings& settings, bool back) {
    const Geometry geometry = Place(page, settings, back);
    const Window& window = geometry.window;
    const int width = geometry.width, height = geometry.height, turn = geometry.turn;
    const int out_w = geometry.out_w, out_h = geometry.out_h;

    std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, out_w, out_h));
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    // Backing grey fills the whole output first; only the sheet rectangle is painted white later,
    // so any part of the window beyond the sheet stays grey.
    cairo_set_source_rgb(cr.get(), kBacking, kBacking, kBacking);
    cairo_paint(cr.get());
    // Image rotation clockwise by `turn`, mapping the unturned window onto the output.
    if (turn == 90) {
        // After a 90 degree rotation the unturned image spans x from -height to 0, so it is
        // shifted right by height.
        cairo_translate(cr.get(), height, 0);
    } else if (turn == 180) {
        // A 180 degree turn flips both axes, so the image is shifted by its full width and height.
        cairo_translate(cr.get(), width, height);
    } else if (turn == 270) {
        // After a 270 degree rotation the unturned image spans y from -width to 0, so it is
        // shifted down by width.
        cairo_translate(cr.get(), 0, width);
    }
    cairo_rotate(cr.get(), turn * M_PI / 180);
    // Scales window millimetres to pixels, then shifts so the window's top-left lands at the
    // origin; all later drawing is in sheet millimetres.
    cairo_scale(cr.get(), width / window.width, height / window.height);
    cairo_translate(cr.get(), -window.x, -window.y);
    // Without deskew the sheet is drawn turned by its skew about its centre; with deskew it is
    // drawn straight.
    if (page.skew != 0 && !settings.deskew) {
        cairo_translate(cr.get(), page.width_mm / 2, page.height_mm / 2);
        cairo_rotate(cr.get(), page.skew * M_PI / 180);
        cairo_translate(cr.get(), -page.width_mm / 2, -page.height_mm / 2);
    }
    // The sheet is filled white and then kept as the clip, so the side's drawing cannot spill onto
    // the backing.
    cairo_rectangle(cr.get(), 0, 0, page.width_mm, page.height_mm);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_fill_preserve(cr.get());
    cairo_clip(cr.get());
    if (page.draw) page.draw(cr.get());
    // Flushing makes cairo's rendering visible in the raw data before it is read.
    cairo_surface_flush(surface.get());

    Raster raster{out_w, out_h, 3, {}};
    raster.pixels.resize(static_cast<size_t>(out_w) * out_h * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < out_h; ++y) {
        // Rows are addressed by stride, which can exceed out_w * 4. Each word holds red, green and
        // blue in bits 23-16, 15-8 and 7-0.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* out = &raster.pixels[static_cast<size_t>(y) * out_w * 3];
        for (int x = 0; x < out_w; ++x) {
            out[x * 3] = static_cast<uint8_t>(row[x] >> 16);
            out[x * 3 + 1] = static_cast<uint8_t>(row[x] >> 8);
            out[x * 3 + 2] = static_cast<uint8_t>(row[x]);
        }
    }
    return raster;
}

// Sheet k reads side 2k-1 and, unless simplex, side 2k, matching PageSource numbering.
std::vector<ScanImage> ScanSheet(PageSource& source, int sheet, const ScanSettings& settings,
                                 const ToneTables& tones) {
    std::vector<Raster> sides;
    sides.push_back(ComposeSide(source.Side(2 * sheet - 1), settings, false));
    if (settings.pages != PageMode::Simplex)
        sides.push_back(ComposeSide(source.Side(2 * sheet), settings, true));
    // Folded mode joins front and back into one raster before any further step.
    if (settings.pages == PageMode::Folded) sides = {SideBySide(sides[0], sides[1])};

    std::vector<ScanImage> images;
    bool skip_blank = settings.pages == PageMode::SkipBlankGeneral ||
                      settings.pages == PageMode::SkipBlankInvoice;
    // Tone runs before the blank check, so blankness is judged on the toned image; a skipped side
    // yields no images at all, split halves included.
    for (Raster& side : sides) {
        ApplyTone(side, tones);
        if (skip_blank &&
            IsBlank(side, settings.blank_sensitivity, settings.pages == PageMode::SkipBlankInvoice))
            continue;
        std::vector<Raster> parts;
        if (settings.split) {
            parts.resize(2);
            SplitHalves(side, parts[0], parts[1]);
        } else {
            parts.push_back(std::move(side));
        }
        for (const Raster& part : parts) {
            ColorMode mode = settings.color;
            // Auto colour is decided separately for each part, so one split half may come out
            // colour and the other grey.
            if (mode == ColorMode::Auto)
                mode = IsColourful(part) ? ColorMode::Color : ColorMode::Gray;
            images.push_back(ToImage(part, mode, settings));
        }
    }
    return images;
}

}  // namespace vscanner
