// The first page of a PDF. A scanned page (ours or another tool's) shows one
// embedded image: when it is DCT or CCITT G4 coded it is decoded directly,
// which gives back its exact pixels, otherwise Poppler renders the page at
// the image's resolution and in its type. Other pages are rendered at 200 dpi
// in colour.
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

struct EmbeddedImage {
    long width = 0, height = 0, bits = 8;
    bool grey = false;
    std::string_view dict;
    std::string_view stream;  // empty when the length is not a direct number
};

bool Space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The number after key, and where it ends; 0 when absent.
long NumberAfter(std::string_view dict, std::string_view key, size_t* end = nullptr) {
    size_t at = dict.find(key);
    if (at == std::string_view::npos) return 0;
    at += key.size();
    while (at < dict.size() && Space(dict[at])) ++at;
    long value = 0;
    while (at < dict.size() && dict[at] >= '0' && dict[at] <= '9' && value < 100000000)
        value = value * 10 + (dict[at++] - '0');
    if (end) *end = at;
    return value;
}

// The first image XObject in the file, read as text. Scanned documents (ours
// and most others) write the first page's image first; the caller checks
// that its shape fits the first page before trusting it.
bool FindFirstImage(ByteView data, EmbeddedImage& image) {
    std::string_view text(reinterpret_cast<const char*>(data.data), data.size);
    for (size_t at = text.find("/Subtype"); at != std::string_view::npos;
         at = text.find("/Subtype", at + 1)) {
        size_t value = at + 8;
        while (value < text.size() && Space(text[value])) ++value;
        if (text.substr(value, 6) != "/Image") continue;
        size_t begin = text.rfind("obj", at);
        size_t end = text.find("stream", at);
        if (begin == std::string_view::npos || end == std::string_view::npos || end - begin > 8192)
            return false;
        image.dict = text.substr(begin, end - begin);
        image.width = NumberAfter(image.dict, "/Width");
        image.height = NumberAfter(image.dict, "/Height");
        image.bits = NumberAfter(image.dict, "/BitsPerComponent");
        image.grey = image.dict.find("/DeviceGray") != std::string_view::npos;
        if (image.dict.find("/ImageMask true") != std::string_view::npos) image.bits = 1;
        size_t after = 0;
        long length = NumberAfter(image.dict, "/Length", &after);
        std::string_view rest = image.dict.substr(after);
        bool reference = rest.size() > 3 && rest.substr(0, 3) == " 0 " && rest[3] == 'R';
        size_t body = end + 6;
        if (body < text.size() && text[body] == '\r') ++body;
        if (body < text.size() && text[body] == '\n') ++body;
        if (!reference && length > 0 && static_cast<size_t>(length) <= text.size() - body)
            image.stream = text.substr(body, static_cast<size_t>(length));
        return image.width > 0 && image.height > 0;
    }
    return false;
}

// A minimal little-endian TIFF around G4 data, so libtiff decodes it.
Bytes WrapG4(std::string_view g4, long width, long height) {
    Bytes tiff(8, 0);
    auto put16 = [&](uint32_t v) {
        tiff.push_back(static_cast<uint8_t>(v));
        tiff.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint32_t ifd = 8, entries = 8, data_at = ifd + 2 + entries * 12 + 4;
    tiff[0] = tiff[1] = 'I';
    tiff[2] = 42;
    tiff[4] = ifd;
    put16(entries);
    const uint32_t tags[entries][2] = {{256, static_cast<uint32_t>(width)},
                                       {257, static_cast<uint32_t>(height)},
                                       {258, 1},
                                       {259, 4},  // CCITT G4
                                       {262, 0},  // MinIsWhite: coded white runs are white
                                       {273, data_at},
                                       {278, static_cast<uint32_t>(height)},
                                       {279, static_cast<uint32_t>(g4.size())}};
    for (const auto& t : tags) {
        bool wide = t[0] == 256 || t[0] == 257 || t[0] >= 273;
        put16(t[0]);
        put16(wide ? 4 : 3);
        put32(1);
        put32(t[1]);
    }
    put32(0);
    tiff.insert(tiff.end(), g4.begin(), g4.end());
    return tiff;
}

// Decodes the embedded image itself when its coding is one we write:
// DCT, or CCITT G4 without options we do not handle.
bool DecodeEmbedded(const EmbeddedImage& image, const LoadRequest& request, Loaded& out) {
    if (image.stream.empty()) return false;
    std::string_view d = image.dict;
    // A Decode array remaps the samples; Poppler's rendering honours it.
    if (d.find("/Decode [") != std::string_view::npos ||
        d.find("/Decode[") != std::string_view::npos)
        return false;
    if (d.find("/DCTDecode") != std::string_view::npos) {
        ByteView bytes{reinterpret_cast<const uint8_t*>(image.stream.data()), image.stream.size()};
        return ReadJpeg(bytes, request, out) &&
               out.info.width == static_cast<uint32_t>(image.width) &&
               out.info.height == static_cast<uint32_t>(image.height);
    }
    if (d.find("/CCITTFaxDecode") == std::string_view::npos ||
        d.find("/K -1") == std::string_view::npos ||
        d.find("/EncodedByteAlign true") != std::string_view::npos || image.bits != 1)
        return false;
    Bytes tiff = WrapG4(image.stream, image.width, image.height);
    if (!ReadTiff(ByteView{tiff.data(), tiff.size()}, request, out)) return false;
    if (d.find("/BlackIs1 true") != std::string_view::npos && out.image) {
        JzImageInfo info = InfoOf(out.image.get());
        uint8_t* data = DataOf(out.image.get());
        for (size_t i = 0; i < size_t{info.stride} * info.height; ++i)
            data[i] = static_cast<uint8_t>(~data[i]);
    }
    return true;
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
    EmbeddedImage embedded;
    if (FindFirstImage(data, embedded) &&
        std::fabs(double(embedded.width) / embedded.height - w_pt / h_pt) < 0.01 * (w_pt / h_pt)) {
        xdpi = embedded.width * 72.0 / w_pt;
        ydpi = embedded.height * 72.0 / h_pt;
        stored = embedded.bits == 1 ? JZ_IMAGE_BW : embedded.grey ? JZ_IMAGE_GRAY : JZ_IMAGE_RGB;
        if (xdpi <= 2400 && ydpi <= 2400 && DecodeEmbedded(embedded, request, out)) {
            if (out.image) ApplyResolution(out.image.get(), xdpi, ydpi);
            return true;
        }
        out = Loaded{};
    }
    if (xdpi > 2400 || ydpi > 2400) return false;
    double width = std::ceil(w_pt * xdpi / 72.0 - 0.001),
           height = std::ceil(h_pt * ydpi / 72.0 - 0.001);
    if (!AcceptableSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 32))
        return false;
    out.info = JzImageInfo{static_cast<uint32_t>(width), static_cast<uint32_t>(height), stored, 0,
                           JZ_ORIGIN_TOP};
    if (request.info_only) return true;

    poppler::page_renderer renderer;
    renderer.set_render_hints(0);
    renderer.set_image_format(stored == JZ_IMAGE_RGB ? poppler::image::format_bgr24
                                                     : poppler::image::format_gray8);
    poppler::image rendered = renderer.render_page(page.get(), xdpi, ydpi);
    if (!rendered.is_valid() || rendered.width() <= 0 || rendered.height() <= 0) return false;
    uint32_t w = static_cast<uint32_t>(rendered.width()),
             h = static_cast<uint32_t>(rendered.height());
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
