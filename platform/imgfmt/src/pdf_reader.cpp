// The first page of a PDF, rendered by Poppler. When the page shows one
// embedded image (a scanned page, ours or another tool's), it is rendered at
// that image's own resolution and in its own type, which gives back its
// pixels; other pages are rendered at 200 dpi in colour.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "codecs.h"

namespace jzimgfmt {
namespace {

void Quiet(const std::string&, void*) {}

struct ImageHint {
    long width = 0, height = 0, bits = 8;
    bool grey = false;
};

long NumberAfter(std::string_view dict, std::string_view key) {
    size_t at = dict.find(key);
    if (at == std::string_view::npos) return 0;
    at += key.size();
    while (at < dict.size() && (dict[at] == ' ' || dict[at] == '\n' || dict[at] == '\r')) ++at;
    long value = 0;
    while (at < dict.size() && dict[at] >= '0' && dict[at] <= '9' && value < 1000000)
        value = value * 10 + (dict[at++] - '0');
    return value;
}

// The dictionary of the first image XObject in the file, read as text; good
// enough to size the rendering, never trusted for more.
bool FindImageHint(ByteView data, ImageHint& hint) {
    std::string_view text(reinterpret_cast<const char*>(data.data), data.size);
    for (size_t at = text.find("/Subtype"); at != std::string_view::npos;
         at = text.find("/Subtype", at + 1)) {
        size_t value = at + 8;
        while (value < text.size() && (text[value] == ' ' || text[value] == '\n')) ++value;
        if (text.substr(value, 6) != "/Image") continue;
        size_t begin = text.rfind("obj", at);
        size_t end = text.find("stream", at);
        if (begin == std::string_view::npos || end == std::string_view::npos || end - begin > 8192)
            return false;
        std::string_view dict = text.substr(begin, end - begin);
        hint.width = NumberAfter(dict, "/Width");
        hint.height = NumberAfter(dict, "/Height");
        hint.bits = NumberAfter(dict, "/BitsPerComponent");
        hint.grey = dict.find("/DeviceGray") != std::string_view::npos;
        if (dict.find("/ImageMask true") != std::string_view::npos) hint.bits = 1;
        return hint.width > 0 && hint.height > 0;
    }
    return false;
}

// A cut-off file has lost its cross reference table and trailer; Poppler
// would rebuild one, but the file is damaged.
bool LooksComplete(ByteView data) {
    std::string_view text(reinterpret_cast<const char*>(data.data), data.size);
    if (text.substr(0, 1024).find("%PDF-") == std::string_view::npos) return false;
    size_t tail = text.size() > 2048 ? text.size() - 2048 : 0;
    return text.find("%%EOF", tail) != std::string_view::npos;
}

}  // namespace

bool ReadPdf(ByteView data, const LoadRequest& request, Loaded& out) {
    if (data.size > 0x7fffffff || !LooksComplete(data)) return false;
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(Quiet, nullptr); });
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(data.data), static_cast<int>(data.size)));
    if (!doc || doc->is_locked() || doc->pages() < 1) return false;
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page) return false;
    poppler::rectf box = page->page_rect();
    double w_pt = box.width(), h_pt = box.height();
    if (page->orientation() == poppler::page::landscape ||
        page->orientation() == poppler::page::seascape)
        std::swap(w_pt, h_pt);
    if (!(w_pt >= 1 && h_pt >= 1 && w_pt < 1e5 && h_pt < 1e5)) return false;

    double xdpi = JZ_IMAGE_DEFAULT_DPI, ydpi = JZ_IMAGE_DEFAULT_DPI;
    uint32_t stored = JZ_IMAGE_RGB;
    ImageHint hint;
    if (FindImageHint(data, hint) &&
        std::fabs(double(hint.width) / hint.height - w_pt / h_pt) < 0.01 * (w_pt / h_pt)) {
        xdpi = hint.width * 72.0 / w_pt;
        ydpi = hint.height * 72.0 / h_pt;
        stored = hint.bits == 1 ? JZ_IMAGE_BW : hint.grey ? JZ_IMAGE_GRAY : JZ_IMAGE_RGB;
    }
    if (xdpi > 2400 || ydpi > 2400) return false;
    double width = std::ceil(w_pt * xdpi / 72.0 - 0.001), height = std::ceil(h_pt * ydpi / 72.0 - 0.001);
    if (!AcceptableSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 32)) return false;
    out.info = JzImageInfo{static_cast<uint32_t>(width), static_cast<uint32_t>(height), stored, 0,
                           JZ_ORIGIN_TOP};
    if (request.info_only) return true;

    poppler::page_renderer renderer;
    renderer.set_render_hints(0);
    renderer.set_image_format(stored == JZ_IMAGE_RGB ? poppler::image::format_bgr24
                                                     : poppler::image::format_gray8);
    poppler::image rendered = renderer.render_page(page.get(), xdpi, ydpi);
    if (!rendered.is_valid() || rendered.width() <= 0 || rendered.height() <= 0) return false;
    uint32_t w = static_cast<uint32_t>(rendered.width()), h = static_cast<uint32_t>(rendered.height());
    ImagePtr image = CreateImage(w, h, stored);
    if (!image) return false;
    JzImageInfo info = InfoOf(image.get());
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(rendered.const_data()) +
                             size_t{y} * rendered.bytes_per_row();
        uint8_t* dst = RowOf(image.get(), info, y);
        if (stored == JZ_IMAGE_GRAY) {
            std::memcpy(dst, src, w);
        } else if (stored == JZ_IMAGE_BW) {
            std::memset(dst, 0, (w + 7) / 8);
            for (uint32_t x = 0; x < w; ++x)
                if (src[x] < 128) dst[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        } else {
            for (uint32_t x = 0; x < w; ++x) {
                dst[x * 3] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3];
            }
        }
    }
    ApplyResolution(image.get(), xdpi, ydpi);
    out.info = info;
    out.image = std::move(image);
    return true;
}

}  // namespace jzimgfmt
