/*
 * Tests JzImgProc_AddImageWatermark, which takes text, a colour word, a position code, x and y
 * offsets and a font. Pages start white from Plain, and where a region is wanted it is set with
 * JzBase_SetImageROI before drawing. InkOf then counts pixels that DarkPixels rates below a level,
 * and records their bounding box and the mean x of the top and bottom thirds. Reference draws the
 * same text with Pango directly, so the font picked for a Chinese typeface name can be compared.
 */
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstring>

#include "JzImgProc.h"
#include "page_fixture.h"

namespace {

using imgtest::Image;
using imgtest::Row;

// The struct is zeroed, and at most size − 1 bytes are copied, so the name stays terminated and
// longer names are cut.
JzWatermarkFont Font(const char* name, int size) {
    JzWatermarkFont font{};
    std::strncpy(font.name, name, sizeof font.name - 1);
    font.size = size;
    return font;
}

// The box starts inverted (INT32_MAX against −1), so the first dark pixel sets both ends. With no
// ink it stays that way.
struct Ink {
    int count = 0;
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;  // inclusive
    double top_x = 0, bottom_x = 0;  // mean x of the ink in the top and bottom row
};

// Each pixel goes through a 1 × 1 DarkPixels call, so the strict below-level rule and the RGB
// channel mean apply. The top and bottom means use a third of the box height each. For example, y0
// = 10 and y1 = 40 give third = 10, rows 10–19 and rows 30–40. An empty band gives a mean of 0.
Ink InkOf(JzImage image, uint8_t level = 160) {
    JzImageInfo info = imgtest::Info(image);
    Ink ink;
    for (int y = 0; y < int(info.height); ++y)
        for (int x = 0; x < int(info.width); ++x)
            if (pagetest::DarkPixels(image, x, y, x + 1, y + 1, level)) {
                ++ink.count;
                ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
            }
    auto mean_x = [&](int y0, int y1) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = ink.x0; x <= ink.x1; ++x)
                if (pagetest::DarkPixels(image, x, y, x + 1, y + 1, level)) sum += x, ++n;
        return n ? sum / n : 0.0;
    };
    int third = (ink.y1 - ink.y0) / 3;
    ink.top_x = mean_x(ink.y0, ink.y0 + third);
    ink.bottom_x = mean_x(ink.y1 - third, ink.y1 + 1);
    return ink;
}

// Alpha is 0xFF in the top byte, and all colour bits are zero.
constexpr uint32_t kOpaqueBlack = 0xFF000000;

struct Placement {
    int code;
    bool left, right, top, bottom;  // which region edges the ink hugs
};

// The drawing region is the image's current region; the ink stays inside it
// and lands on the side the position code names.
TEST(Watermark, PositionCodesPlaceTextInsideTheRegion) {
    // Right and bottom are exclusive, as the EXPECT_LT checks show. The centre is (210, 150).
    const JzRect region{60, 40, 360, 260};
    // Codes 1–4 hug the left, top, right and bottom edge. Codes 5–8 are the top-left, top-right,
    // bottom-left and bottom-right corners. Code 9 is centred on both axes.
    const Placement cases[] = {
        {1, true, false, false, false},  {2, false, false, true, false},
        {3, false, true, false, false},  {4, false, false, false, true},
        {5, true, false, true, false},   {6, false, true, true, false},
        {7, true, false, false, true},   {8, false, true, false, true},
        {9, false, false, false, false},
    };
    JzWatermarkFont font = Font("DejaVu Sans", 28);
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.code);
        Image image = pagetest::Plain(420, 300, JZ_IMAGE_RGB, 255);
        ASSERT_EQ(0, JzBase_SetImageROI(image.get(), &region));
        ASSERT_EQ(
            0, JzImgProc_AddImageWatermark(image.get(), "Mark", kOpaqueBlack, c.code, 0, 0, &font));
        Ink ink = InkOf(image.get());
        ASSERT_GT(ink.count, 100);
        EXPECT_GE(ink.x0, region.left);
        EXPECT_GE(ink.y0, region.top);
        EXPECT_LT(ink.x1, region.right);
        EXPECT_LT(ink.y1, region.bottom);
        int cx = (ink.x0 + ink.x1) / 2, cy = (ink.y0 + ink.y1) / 2;
        int rcx = (region.left + region.right) / 2, rcy = (region.top + region.bottom) / 2;
        // A hugged edge may be at most 8 px away horizontally or 14 px vertically.
        if (c.left) {
            EXPECT_LT(ink.x0 - region.left, 8);
        }
        if (c.right) {
            EXPECT_LT(region.right - 1 - ink.x1, 8);
        }
        if (c.top) {
            EXPECT_LT(ink.y0 - region.top, 14);
        }
        if (c.bottom) {
            EXPECT_LT(region.bottom - 1 - ink.y1, 14);
        }
        // An axis with no named edge must have its ink centred within 6 px horizontally or 8 px
        // vertically.
        if (!c.left && !c.right) {
            EXPECT_NEAR(rcx, cx, 6);
        }
        if (!c.top && !c.bottom) {
            EXPECT_NEAR(rcy, cy, 8);
        }
    }
}

TEST(Watermark, LocationOpacityAndColour) {
    JzWatermarkFont font = Font("DejaVu Sans", 40);
    Image image = pagetest::Plain(400, 300, JZ_IMAGE_RGB, 255);
    const JzRect region{100, 50, 400, 300};
    ASSERT_EQ(0, JzBase_SetImageROI(image.get(), &region));
    // Opacity 0 changes nothing.
    ASSERT_EQ(0, JzImgProc_AddImageWatermark(image.get(), "Mark", 0x00000000, 10, 20, 30, &font));
    EXPECT_EQ(0, InkOf(image.get(), 255).count);
    // Opaque red at x 20, y 30 of the region.
    ASSERT_EQ(0, JzImgProc_AddImageWatermark(image.get(), "Mark", 0xFF0000FF, 10, 20, 30, &font));
    // Pure red (255, 0, 0) has a channel mean of 85, so level 200 counts it.
    Ink ink = InkOf(image.get(), 200);
    ASSERT_GT(ink.count, 100);
    // The expected ink start is the region origin plus the offset: 100 + 20 = 120 and 50 + 30 =
    // 80, with more slack vertically.
    EXPECT_NEAR(120, ink.x0, 6);
    EXPECT_NEAR(80, ink.y0, 16);
    int red = 0;
    for (int y = ink.y0; y <= ink.y1; ++y)
        for (int x = ink.x0; x <= ink.x1; ++x) {
            const uint8_t* p = Row(image.get(), y) + x * 3;
            // Only exact red pixels count. More than half the ink must be unblended.
            red += p[0] == 255 && p[1] == 0 && p[2] == 0;
        }
    EXPECT_GT(red, ink.count / 2);
    // Half opacity: glyph cores land half way to the colour.
    Image faint = pagetest::Plain(400, 300, JZ_IMAGE_GRAY, 255);
    // With no region set, code 9 centres the text in the whole image. At alpha 0x80, black over
    // white lands near 127, so nothing falls below 120 but cores fall below 135.
    ASSERT_EQ(0, JzImgProc_AddImageWatermark(faint.get(), "Mark", 0x80000000, 9, 0, 0, &font));
    EXPECT_EQ(0, InkOf(faint.get(), 120).count);
    EXPECT_GT(InkOf(faint.get(), 135).count, 100);
}

TEST(Watermark, StylesAddInk) {
    // Each style is a captureless lambda converted to a function pointer that edits one font
    // field. Each run draws "Mark" centred on a fresh grey page in the same font.
    auto ink_with = [](void (*style)(JzWatermarkFont&)) {
        JzWatermarkFont font = Font("DejaVu Serif", 40);
        style(font);
        Image image = pagetest::Plain(400, 120, JZ_IMAGE_GRAY, 255);
        EXPECT_EQ(0,
                  JzImgProc_AddImageWatermark(image.get(), "Mark", kOpaqueBlack, 9, 0, 0, &font));
        return InkOf(image.get());
    };
    Ink plain = ink_with([](JzWatermarkFont&) {});
    Ink bold = ink_with([](JzWatermarkFont& f) { f.bold = 1; });
    Ink underline = ink_with([](JzWatermarkFont& f) { f.underline = 1; });
    Ink strike = ink_with([](JzWatermarkFont& f) { f.strikeout = 1; });
    Ink italic = ink_with([](JzWatermarkFont& f) { f.italic = 1; });
    // Bold needs at least 10% more ink than plain, and strikeout more than 60 extra pixels without
    // moving the bottom of the ink. Underline must reach below it.
    EXPECT_GT(bold.count, plain.count * 11 / 10);
    EXPECT_GT(underline.y1, plain.y1);  // a line below the baseline
    EXPECT_GT(strike.count, plain.count + 60);
    EXPECT_EQ(strike.y1, plain.y1);
    // Slanted: the top of the ink sits further right than the bottom.
    auto slant = [](const Ink& ink) { return ink.top_x - ink.bottom_x; };
    EXPECT_GT(slant(italic), slant(plain) + 3);
}

// The ink of text drawn by Pango directly in the given family.
Ink Reference(const char* text, const char* family, int size) {
    // An A8 surface starts with zero coverage, and Cairo's default source is opaque black, so each
    // byte is glyph coverage. Coverage above 95 matches InkOf on white grey: 255 − coverage < 160
    // exactly when coverage > 95.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 400, 120);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(family);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    Ink ink;
    const uint8_t* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 400; ++x)
            if (data[y * cairo_image_surface_get_stride(surface) + x] > 95) {
                ++ink.count;
                ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
            }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ink;
}

// "宋体" is not installed under that name; the watermark must still come out
// in a Song (serif) Chinese face, not in missing-glyph boxes.
TEST(Watermark, ChineseTypefaceNameFindsAChineseFont) {
    // Code 5 puts the text top-left. The drawn ink must match the serif reference within 10% of
    // its count and 4 px of width, and sit closer to the serif reference than to the sans one.
    const char* text = "永和九年";
    JzWatermarkFont font = Font("宋体", 48);
    Image image = pagetest::Plain(400, 120, JZ_IMAGE_GRAY, 255);
    ASSERT_EQ(0, JzImgProc_AddImageWatermark(image.get(), text, kOpaqueBlack, 5, 0, 0, &font));
    Ink drawn = InkOf(image.get());
    Ink song = Reference(text, "Noto Serif CJK SC", 48);
    Ink hei = Reference(text, "Noto Sans CJK SC", 48);
    ASSERT_GT(song.count, 0);
    EXPECT_NEAR(song.count, drawn.count, song.count * 0.1);
    EXPECT_NEAR(song.x1 - song.x0, drawn.x1 - drawn.x0, 4);
    EXPECT_GT(std::abs(hei.count - drawn.count), std::abs(song.count - drawn.count));
}

TEST(Watermark, BadInputFailsOrDrawsNothing) {
    Image image = pagetest::Plain(100, 80, JZ_IMAGE_BW, 255);
    JzWatermarkFont font = Font("DejaVu Sans", 20);
    // Each call must fail: empty or null text, null font, codes 0 and 11 outside 1–10, bytes that
    // are not valid UTF-8, a null image, size 0, or a name with no terminator.
    EXPECT_NE(0, JzImgProc_AddImageWatermark(image.get(), "", kOpaqueBlack, 9, 0, 0, &font));
    EXPECT_NE(0, JzImgProc_AddImageWatermark(image.get(), nullptr, kOpaqueBlack, 9, 0, 0, &font));
    EXPECT_NE(0, JzImgProc_AddImageWatermark(image.get(), "a", kOpaqueBlack, 9, 0, 0, nullptr));
    EXPECT_NE(0, JzImgProc_AddImageWatermark(image.get(), "a", kOpaqueBlack, 0, 0, 0, &font));
    EXPECT_NE(0, JzImgProc_AddImageWatermark(image.get(), "a", kOpaqueBlack, 11, 0, 0, &font));
    EXPECT_NE(0,
              JzImgProc_AddImageWatermark(image.get(), "\xff\xfe", kOpaqueBlack, 9, 0, 0, &font));
    EXPECT_NE(0, JzImgProc_AddImageWatermark(nullptr, "a", kOpaqueBlack, 9, 0, 0, &font));
    JzWatermarkFont zero = Font("DejaVu Sans", 0);
    EXPECT_NE(0, JzImgProc_AddImageWatermark(image.get(), "a", kOpaqueBlack, 9, 0, 0, &zero));
    JzWatermarkFont unterminated = font;
    std::memset(unterminated.name, 'A', sizeof unterminated.name);
    EXPECT_NE(0,
              JzImgProc_AddImageWatermark(image.get(), "a", kOpaqueBlack, 9, 0, 0, &unterminated));
    // Text placed off the region, or far too large, draws what fits and succeeds.
    EXPECT_EQ(0, JzImgProc_AddImageWatermark(image.get(), "a", kOpaqueBlack, 10, -5000, INT32_MAX,
                                             &font));
    EXPECT_EQ(0, InkOf(image.get()).count);
    JzWatermarkFont huge = Font("DejaVu Sans", INT32_MAX);
    EXPECT_EQ(0, JzImgProc_AddImageWatermark(image.get(), "W", kOpaqueBlack, 9, 0, 0, &huge));
    Image one = pagetest::Plain(1, 1, JZ_IMAGE_RGB, 255);
    EXPECT_EQ(0, JzImgProc_AddImageWatermark(one.get(), "Mark", kOpaqueBlack, 9, 0, 0, &font));
}

}  // namespace
