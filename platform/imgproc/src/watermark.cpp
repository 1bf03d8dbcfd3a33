// Text watermarks. Pango lays the text out and Cairo renders its coverage
// into an alpha-only surface the size of the visible part of the text; the
// coverage, scaled by the opacity, blends the colour into the image.
#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "JzImgProc.h"
#include "font_family.h"
#include "image_access.h"

namespace jzimgproc {
namespace {

// Larger fonts only cost time: no image is that tall.
constexpr int kMaxFontSize = 8192;

template <typename T, void (*Free)(T*)>
struct Releaser {
    // Turns a C release function into a unique_ptr deleter, so every Pango and Cairo object is
    // freed on each return path, including exceptions.
    void operator()(T* p) const { Free(p); }
};
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, Releaser<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Releaser<cairo_t, cairo_destroy>>;
using FontPtr = std::unique_ptr<PangoFontDescription,
                                Releaser<PangoFontDescription, pango_font_description_free>>;
using AttrsPtr = std::unique_ptr<PangoAttrList, Releaser<PangoAttrList, pango_attr_list_unref>>;
// Gives g_object_unref a GObject* signature so that layouts fit the same Releaser.
void UnrefObject(GObject* object) { g_object_unref(object); }
using LayoutPtr = std::unique_ptr<GObject, Releaser<GObject, UnrefObject>>;

// Wide enough that text placed anywhere an int reaches cannot overflow.
struct Box {
    int64_t x0, y0, x1, y1;  // right and bottom exclusive
};

// Top-left corner of a w x h text box inside an rw x rh region.
bool Place(int position, int64_t rw, int64_t rh, int64_t w, int64_t h, int x, int y, int64_t& left,
           int64_t& top) {
    // Offsets are relative to the region, and they go negative when the text is larger than the
    // region. With rw = 100 and w = 40, cx = 30; with w = 140, cx = -20, and the visible clip in
    // Draw then keeps the middle part.
    int64_t cx = (rw - w) / 2, cy = (rh - h) / 2, right = rw - w, bottom = rh - h;
    switch (position) {
        case JZ_MARK_LEFT:
            left = 0, top = cy;
            break;
        case JZ_MARK_TOP:
            left = cx, top = 0;
            break;
        case JZ_MARK_RIGHT:
            left = right, top = cy;
            break;
        case JZ_MARK_BOTTOM:
            left = cx, top = bottom;
            break;
        case JZ_MARK_LEFT_TOP:
            left = 0, top = 0;
            break;
        case JZ_MARK_RIGHT_TOP:
            left = right, top = 0;
            break;
        case JZ_MARK_LEFT_BOTTOM:
            left = 0, top = bottom;
            break;
        case JZ_MARK_RIGHT_BOTTOM:
            left = right, top = bottom;
            break;
        case JZ_MARK_CENTER:
            left = cx, top = cy;
            break;
        case JZ_MARK_LOCATION:
            // JZ_MARK_LOCATION uses the caller's x and y as the offset inside the region.
            left = x, top = y;
            break;
        default:
            return false;
    }
    return true;
}

PangoLayout* MakeLayout(cairo_t* cr, const char* text, const JzWatermarkFont& font) {
    // The name is read no further than its array, so a name that fills the array without a
    // terminator is not overrun.
    FontChoice choice = ChooseFont(std::string(font.name, strnlen(font.name, sizeof font.name)));
    PangoLayout* layout = pango_cairo_create_layout(cr);
    if (!layout) return nullptr;
    // A language is set only when the font choice names one; Pango uses it to pick script-specific
    // glyph forms.
    if (!choice.language.empty())
        pango_context_set_language(pango_layout_get_context(layout),
                                   pango_language_from_string(choice.language.c_str()));
    FontPtr description(pango_font_description_new());
    pango_font_description_set_family(description.get(), choice.family.c_str());
    // The size is absolute in pixels, converted to Pango units and capped: a size of 10000 draws
    // at 8192.
    pango_font_description_set_absolute_size(
        description.get(), std::min(font.size, kMaxFontSize) * static_cast<double>(PANGO_SCALE));
    pango_font_description_set_weight(description.get(),
                                      font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description.get(),
                                     font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, description.get());
    AttrsPtr attrs(pango_attr_list_new());
    if (font.underline)
        pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strikeout) pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
    // The layout keeps its own reference to the attribute list, so AttrsPtr drops only this
    // function's reference.
    pango_layout_set_attributes(layout, attrs.get());
    // A length of -1 reads up to the terminator. The entry point has already checked that the text
    // is valid UTF-8.
    pango_layout_set_text(layout, text, -1);
    return layout;
}

void Blend(const ImageView& view, int x, int y, uint32_t colour, uint32_t coverage) {
    uint8_t* row = view.Row(static_cast<uint32_t>(y));
    // Red is in the low byte, then green, then blue; the top byte holds the opacity that Draw
    // reads.
    uint32_t rgb[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
    // coverage is 0..255*255
    auto mix = [coverage](uint8_t d, uint32_t c) {
        // The result is a weighted mean on a 0..65025 scale, rounded by adding half the divisor.
        // Coverage 0 keeps d, coverage 65025 gives exactly c, and 32512 lands near the midpoint.
        return static_cast<uint8_t>((d * (65025 - coverage) + c * coverage + 32512) / 65025);
    };
    switch (view.info.type) {
        case JZ_IMAGE_RGB:
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = mix(row[x * 3 + c], rgb[c]);
            break;
        case JZ_IMAGE_GRAY:
            row[x] = mix(row[x], Luma(rgb[0], rgb[1], rgb[2]));
            break;
        default:
            // A 1-bit pixel changes only under at least half coverage. It becomes black when the
            // colour is dark (luma below 128), and white otherwise.
            if (coverage >= 65025 / 2)
                PutBit(row, static_cast<uint32_t>(x), Luma(rgb[0], rgb[1], rgb[2]) < 128);
            break;
    }
}

int Draw(const ImageView& view, const JzRect& region, const char* text, uint32_t colour,
         int position, int x, int y, const JzWatermarkFont& font) {
    // A scratch context only to measure the text.
    SurfacePtr probe(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    CairoPtr probe_cr(cairo_create(probe.get()));
    LayoutPtr layout(G_OBJECT(MakeLayout(probe_cr.get(), text, font)));
    if (!layout) return -1;
    PangoRectangle ink{}, logical{};
    pango_layout_get_pixel_extents(PANGO_LAYOUT(layout.get()), &ink, &logical);
    int64_t rw = region.right - region.left, rh = region.bottom - region.top;
    int64_t left = 0, top = 0;
    // Placement uses the logical box; ink may stick out of it, which text_box allows for.
    if (!Place(position, rw, rh, logical.width, logical.height, x, y, left, top)) return -1;
    // What the glyphs cover (ink may overhang the logical box), clipped to the region.
    Box text_box{left + std::min(ink.x, logical.x), top + std::min(ink.y, logical.y),
                 left + std::max(ink.x + ink.width, logical.x + logical.width),
                 top + std::max(ink.y + ink.height, logical.y + logical.height)};
    Box visible{std::max<int64_t>(text_box.x0, 0), std::max<int64_t>(text_box.y0, 0),
                std::min(text_box.x1, rw), std::min(text_box.y1, rh)};
    // Text that falls wholly outside the region still counts as success.
    if (visible.x1 <= visible.x0 || visible.y1 <= visible.y0) return 0;
    int vw = static_cast<int>(visible.x1 - visible.x0),
        vh = static_cast<int>(visible.y1 - visible.y0);
    // The mask covers only the visible part, so an oversized or far-off text costs no more than
    // the region.
    SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, vw, vh));
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return -1;
    CairoPtr cr(cairo_create(mask.get()));
    pango_cairo_update_layout(cr.get(), PANGO_LAYOUT(layout.get()));
    // Moves the layout origin to its place relative to the mask. With left = -20 and visible.x0 =
    // 0, drawing starts at x = -20, and the first 20 columns fall off the mask.
    cairo_move_to(cr.get(), static_cast<double>(left - visible.x0),
                  static_cast<double>(top - visible.y0));
    pango_cairo_show_layout(cr.get(), PANGO_LAYOUT(layout.get()));
    cairo_surface_flush(mask.get());
    // Opacity 0..255 times mask coverage 0..255 gives the 0..65025 range that Blend expects.
    const uint32_t opacity = colour >> 24;
    const uint8_t* data = cairo_image_surface_get_data(mask.get());
    int stride = cairo_image_surface_get_stride(mask.get());
    for (int my = 0; my < vh; ++my) {
        const uint8_t* line = data + static_cast<size_t>(my) * stride;
        for (int mx = 0; mx < vw; ++mx)
            if (line[mx])
                Blend(view, static_cast<int>(region.left + visible.x0 + mx),
                      static_cast<int>(region.top + visible.y0 + my), colour, line[mx] * opacity);
    }
    return 0;
}

}  // namespace
}  // namespace jzimgproc

using namespace jzimgproc;

extern "C" int JzImgProc_AddImageWatermark(JzImage image, const char* text, uint32_t colour,
                                           int position, int x, int y,
                                           const JzWatermarkFont* font) {
    ImageView view;
    JzRect region{};
    // The font name must end inside its array, and position must lie between JZ_MARK_LEFT and
    // JZ_MARK_LOCATION.
    if (!view.Load(image) || !text || !*text || !font || font->size < 1 ||
        strnlen(font->name, sizeof font->name) == sizeof font->name || position < JZ_MARK_LEFT ||
        position > JZ_MARK_LOCATION || JzBase_GetImageROI(image, &region) != 0 ||
        !g_utf8_validate(text, -1, nullptr))
        return -1;
    // A fully transparent colour draws nothing, so the call succeeds without touching the image.
    if ((colour >> 24) == 0) return 0;
    // No exception, such as a failed allocation inside std::string, may cross the C boundary.
    try {
        return Draw(view, region, text, colour, position, x, y, *font);
    } catch (...) {
        return -1;
    }
}
