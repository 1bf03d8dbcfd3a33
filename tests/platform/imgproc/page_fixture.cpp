/*
 * Builds synthetic page images for the image-processing tests and measures them afterwards.
 * RenderPage draws text with Pango onto a white Cairo surface sized from millimetres and dpi,
 * copies it into an RGB image made by Plain, and clones that into any other requested type.
 * OnBackground and MeasureSkew pass through Leptonica by way of ToPix and FromPix, while
 * QuarterTurns uses the base library's own rotate calls. FillRect, FillDisc and AddNoise change
 * pixels in place. SetLevel and DarkPixels share one rule for 1-bit images: a set bit is dark, so
 * writers and the ink counter agree on every type.
 */
#include "page_fixture.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "pix_convert.h"

namespace pagetest {
namespace {

// Pixels outside the image are skipped without error, so shapes may overhang the edges. RGB gets
// the level in all three bytes. Any type other than RGB or GRAY is treated as packed 1-bit, most
// significant bit first. A level below 128 sets the bit (dark), and 128 or above clears it. For
// example, x = 10 touches byte 1 with mask 0x80 >> 2 = 0x20.
void SetLevel(JzImage image, const JzImageInfo& info, int x, int y, uint8_t level) {
    if (x < 0 || y < 0 || x >= int(info.width) || y >= int(info.height)) return;
    uint8_t* row = imgtest::Row(image, y);
    if (info.type == JZ_IMAGE_RGB) {
        row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = level;
    } else if (info.type == JZ_IMAGE_GRAY) {
        row[x] = level;
    } else {
        uint8_t mask = uint8_t(0x80 >> (x % 8));
        row[x / 8] = level < 128 ? row[x / 8] | mask : row[x / 8] & ~mask;
    }
}

}  // namespace

// Creation failure gives a null Image. On success the image gets the same dpi on both axes and is
// filled edge to edge, which takes FillRect's whole-row memset path.
Image Plain(uint32_t w, uint32_t h, uint32_t type, uint8_t level, uint32_t dpi) {
    JzImage raw = nullptr;
    if (JzBase_CreateImage(w, h, type, JZ_ORIGIN_TOP, &raw) != 0) return nullptr;
    Image image(raw);
    JzBase_SetImageResolution(raw, dpi, dpi);
    FillRect(raw, 0, 0, int(w), int(h), level);
    return image;
}

// Millimetres become pixels rounded to the nearest one. With the A4 defaults at 150 dpi, 210 /
// 25.4 × 150 = 1240.2 gives 1240, and 297 gives 1753.9 + 0.5, so 1754.
Image RenderPage(const PageLayout& sheet, uint32_t type) {
    int w = int(sheet.width_mm / 25.4 * sheet.dpi + 0.5),
        h = int(sheet.height_mm / 25.4 * sheet.dpi + 0.5);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    // The surface is painted white first, then the source is switched to black so that only the
    // text is dark.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, sheet.family.c_str());
    // Points become pixels: 12 pt at 150 dpi is 12 / 72 × 150 = 25 px. Pango wants the absolute
    // size in its own units, hence the PANGO_SCALE factor.
    double px = sheet.font_pt / 72.0 * sheet.dpi;
    pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // Each line is laid out with its top-left corner at (left, y). The pitch is line_gap font
    // sizes, for example 1.6 × 25 = 40 px.
    double y = sheet.top_mm / 25.4 * sheet.dpi;
    for (const std::string& line : sheet.lines) {
        pango_layout_set_text(layout, line.c_str(), -1);
        cairo_move_to(cr, sheet.left_mm / 25.4 * sheet.dpi, y);
        pango_cairo_show_layout(cr, layout);
        y += px * sheet.line_gap;
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    // Cairo needs a flush before its pixel bytes are read directly.
    cairo_surface_flush(surface);

    Image page = Plain(uint32_t(w), uint32_t(h), JZ_IMAGE_RGB, 255, uint32_t(sheet.dpi));
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // RGB24 keeps each pixel as a native 32-bit word with red in bits 16–23, green in 8–15 and
    // blue in 0–7. Shifting the word therefore gives the right channels on any byte order. Rows
    // are found through the stride, which can exceed 4 × w.
    for (int row = 0; row < h; ++row) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(data + size_t(row) * stride);
        uint8_t* dst = imgtest::Row(page.get(), row);
        for (int x = 0; x < w; ++x) {
            dst[x * 3] = uint8_t(src[x] >> 16);
            dst[x * 3 + 1] = uint8_t(src[x] >> 8);
            dst[x * 3 + 2] = uint8_t(src[x]);
        }
    }
    cairo_surface_destroy(surface);
    if (type == JZ_IMAGE_RGB) return page;
    JzImage converted = nullptr;
    // Other types come from cloning the finished RGB page into that type.
    JzBase_CloneImage(page.get(), type, JZ_ORIGIN_KEEP, &converted);
    return Image(converted);
}

Image OnBackground(JzImage page, double degrees, uint8_t background, int border) {
    jzimgproc::PixPtr pix = jzimgproc::ToPix(page);
    // The angle is converted to radians, and area mapping blends pixels at the turned edges.
    // Passing the page's own width and height makes Leptonica embed it in a larger canvas, so the
    // turned corners are kept rather than clipped.
    jzimgproc::PixPtr turned(pixRotate(pix.get(), float(degrees * M_PI / 180), L_ROTATE_AREA_MAP,
                                       background < 128 ? L_BRING_IN_BLACK : L_BRING_IN_WHITE,
                                       pixGetWidth(pix.get()), pixGetHeight(pix.get())));
    // The border value must suit the turned image's depth. At 32 bits the grey is packed into all
    // three channels. At 1 bit, a dark background means a set bit. Otherwise the grey level is
    // used as it is.
    l_uint32 value = 0;
    if (pixGetDepth(turned.get()) == 32) {
        composeRGBPixel(background, background, background, &value);
    } else {
        value = pixGetDepth(turned.get()) == 1 ? (background < 128) : background;
    }
    // The corners the turn brings in are black or white, on the same side of
    // the page's level as the background.
    jzimgproc::PixPtr framed(pixAddBorder(turned.get(), border, value));
    // The framed result goes back to the input page's own type.
    return Image(jzimgproc::FromPix(framed.get(), imgtest::Info(page).type).release());
}

// Odd turn counts swap width and height. Values other than 1, 2 or 3 make no rotate call, so only
// the newly created image is returned.
Image QuarterTurns(JzImage page, int turns) {
    JzImageInfo info = imgtest::Info(page);
    bool swap = turns % 2 == 1;
    JzImage out = nullptr;
    JzBase_CreateImage(swap ? info.height : info.width, swap ? info.width : info.height, info.type,
                       JZ_ORIGIN_TOP, &out);
    if (turns == 1) JzBase_ImageRotateRight(page, out);
    if (turns == 2) JzBase_ImageRotate180(page, out);
    if (turns == 3) JzBase_ImageRotateLeft(page, out);
    return Image(out);
}

// The rectangle is half-open, [x0, x1) × [y0, y1), clipped to the image. An empty or inverted
// rectangle fills nothing.
void FillRect(JzImage image, int x0, int y0, int x1, int y1, uint8_t level) {
    JzImageInfo info = imgtest::Info(image);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, int(info.width)), y1 = std::min(y1, int(info.height));
    // When the rectangle spans the full width, grey or RGB rows are memset whole. This works
    // because the level is the same in every channel.
    if (x0 == 0 && x1 == int(info.width) && info.type != JZ_IMAGE_BW) {
        for (int y = y0; y < y1; ++y)
            std::memset(imgtest::Row(image, y), level,
                        info.width * (info.type == JZ_IMAGE_RGB ? 3 : 1));
        return;
    }
    // Full-width 1-bit rows are memset across the whole stride, with 0xFF for dark since set bits
    // are dark.
    if (x0 == 0 && x1 == int(info.width)) {
        for (int y = y0; y < y1; ++y)
            std::memset(imgtest::Row(image, y), level < 128 ? 0xFF : 0, info.stride);
        return;
    }
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) SetLevel(image, info, x, y, level);
}

// The bounding square is scanned and every point with squared distance ≤ radius² is set. Radius 0
// sets only the centre, and parts off the image are dropped by SetLevel.
void FillDisc(JzImage image, int cx, int cy, int radius, uint8_t level) {
    JzImageInfo info = imgtest::Info(image);
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                SetLevel(image, info, x, y, level);
}

// The seed fixes the sequence, so the same seed gives the same noise. Every byte, each RGB channel
// independently, gets a uniform offset in [−amplitude, amplitude]. The sum is computed as an int
// and then clamped, so 250 + 9 becomes 255 rather than wrapping.
void AddNoise(JzImage image, int amplitude, unsigned seed) {
    JzImageInfo info = imgtest::Info(image);
    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> noise(-amplitude, amplitude);
    uint32_t bytes = info.width * (info.type == JZ_IMAGE_RGB ? 3 : 1);
    for (uint32_t y = 0; y < info.height; ++y) {
        uint8_t* row = imgtest::Row(image, y);
        for (uint32_t i = 0; i < bytes; ++i)
            row[i] = uint8_t(std::clamp(row[i] + noise(random), 0, 255));
    }
}

// The image is thresholded at 128 to 1 bit before the skew search. If the finder fails, 99 is
// returned as a sentinel, and its confidence value is not used.
double MeasureSkew(JzImage image) {
    jzimgproc::PixPtr pix = jzimgproc::ToPix(image);
    jzimgproc::PixPtr binary(pixConvertTo1(pix.get(), 128));
    l_float32 angle = 0, confidence = 0;
    if (pixFindSkew(binary.get(), &angle, &confidence) != 0) return 99;
    return angle;
}

// The count is clipped to the image and half-open. RGB uses the integer mean of its channels, so
// (200, 100, 0) gives 100, which counts as dark at 128. A 1-bit set bit reads as 0 and a clear bit
// as 255. The test is strict: at level 128, values 0–127 count.
int DarkPixels(JzImage image, int x0, int y0, int x1, int y1, uint8_t level) {
    JzImageInfo info = imgtest::Info(image);
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(y1, int(info.height)); ++y) {
        const uint8_t* row = imgtest::Row(image, y);
        for (int x = std::max(0, x0); x < std::min(x1, int(info.width)); ++x) {
            int v = info.type == JZ_IMAGE_RGB ? (row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2]) / 3
                    : info.type == JZ_IMAGE_GRAY ? row[x]
                                                 : ((row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255);
            count += v < level;
        }
    }
    return count;
}

}  // namespace pagetest
