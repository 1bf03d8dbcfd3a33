// Windows bitmaps: uncompressed 1, 4, 8, 24 and 32 bits per pixel (and 16/32
// with bit fields) are read; 1-bit, 8-bit grey and 24-bit are written.
#include <algorithm>
#include <cstring>

#include "codecs.h"
#include "file_io.h"

namespace jzimgfmt {
namespace {

// Little-endian field readers and writers for the BMP headers.
uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// p[3] is widened before the 24-bit shift so that its top bit does not land in a signed int.
uint32_t U32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// BMP stores resolution in pixels per metre; multiplying by this gives dpi. For example, 7874 *
// 0.0254 ≈ 200.
constexpr double kInchesPerMetre = 0.0254;

struct Rgb {
    uint8_t r, g, b;
};

// A value of mask's bits scaled to 0..255.
uint8_t Field(uint32_t pixel, uint32_t mask) {
    // A zero mask has no set bit and would make the shift loop endless. For mask 0x03E0: shift is
    // 5, max is 31, and a field value of 31 scales to 255.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

}  // namespace

bool ReadBmp(ByteView data, const LoadRequest& request, Loaded& out) {
    const uint8_t* p = data.data;
    // 26 bytes cover the 14-byte file header plus the 12-byte core header.
    if (data.size < 26 || p[0] != 'B' || p[1] != 'M') return false;
    uint32_t pixel_offset = U32(p + 10);
    uint32_t header_size = U32(p + 14);
    if (header_size < 12 || 14 + uint64_t{header_size} > data.size) return false;
    int64_t width, height;
    uint32_t bits, compression = 0, colours = 0;
    double xdpi = 0, ydpi = 0;
    // The 12-byte core header has a 16-bit width and a signed 16-bit height.
    if (header_size == 12) {
        width = U16(p + 18);
        height = static_cast<int16_t>(U16(p + 20));
        bits = U16(p + 24);
    } else {
        if (header_size < 40) return false;
        width = static_cast<int32_t>(U32(p + 18));
        height = static_cast<int32_t>(U32(p + 22));
        bits = U16(p + 28);
        compression = U32(p + 30);
        // Resolutions are signed pixels per metre, converted to dpi here.
        xdpi = static_cast<int32_t>(U32(p + 38)) * kInchesPerMetre;
        ydpi = static_cast<int32_t>(U32(p + 42)) * kInchesPerMetre;
        colours = U32(p + 46);
    }
    // A negative height means rows are stored top first; otherwise the first stored row is the
    // bottom one.
    bool top_down = height < 0;
    if (top_down) height = -height;
    if (width <= 0 || height <= 0 || !AcceptableSize(width, height, 24)) return false;

    // Bit-field masks: after a 40-byte header they follow it; larger headers hold them.
    uint32_t masks[3] = {0, 0, 0};
    // The three mask words are read at offset 54, straight after a 40-byte info header.
    if (compression == 3) {
        if ((bits != 16 && bits != 32) || 14 + uint64_t{header_size} + 12 > data.size) return false;
        const uint8_t* m = p + 14 + 40;
        for (int i = 0; i < 3; ++i) masks[i] = U32(m + 4 * i);
    } else if (compression != 0) {
        return false;
    } else if (bits == 16) {
        // Uncompressed 16-bit pixels use 5-5-5 masks, and 32-bit pixels use 8-8-8 masks.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    // Other depths are refused only here, after the mask checks.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

    Rgb palette[256];
    uint32_t palette_size = 0;
    bool grey_palette = true;
    if (bits <= 8) {
        // A colour count of 0, or one above 2^bits, means a full palette. For example, 4 bits with
        // 0 colours gives 16 entries.
        palette_size = colours == 0 || colours > (1u << bits) ? 1u << bits : colours;
        // Core-header palette entries are 3 bytes, and larger headers use 4 bytes; both are stored
        // blue first.
        uint32_t entry = header_size == 12 ? 3 : 4;
        uint64_t start = 14 + uint64_t{header_size} + (compression == 3 ? 12 : 0);
        if (start + uint64_t{palette_size} * entry > data.size) return false;
        for (uint32_t i = 0; i < palette_size; ++i) {
            const uint8_t* e = p + start + i * entry;
            palette[i] = Rgb{e[2], e[1], e[0]};
            grey_palette = grey_palette && e[0] == e[1] && e[1] == e[2];
        }
        // Unused entries are black, so an index past palette_size reads as 0,0,0.
        for (uint32_t i = palette_size; i < 256; ++i) palette[i] = Rgb{0, 0, 0};
    }
    // A two-entry black-and-white palette is a true 1-bit image.
    bool bilevel =
        bits == 1 && grey_palette &&
        ((palette[0].r == 0 && palette[1].r == 255) || (palette[0].r == 255 && palette[1].r == 0));
    // Only palette images can be grey; 16-, 24- and 32-bit images always load as RGB.
    uint32_t stored = bilevel                     ? JZ_IMAGE_BW
                      : grey_palette && bits <= 8 ? JZ_IMAGE_GRAY
                                                  : JZ_IMAGE_RGB;
    // Rows are padded to a multiple of 4 bytes. Width 10 at 24 bits gives (240+31)/32*4 = 32
    // bytes.
    uint64_t row_bytes = (uint64_t(width) * bits + 31) / 32 * 4;
    // The bound is written as a subtraction so pixel_offset plus the data size cannot overflow.
    if (pixel_offset > data.size || row_bytes * height > data.size - pixel_offset) return false;
    out.info = JzImageInfo{static_cast<uint32_t>(width), static_cast<uint32_t>(height), stored, 0,
                           top_down ? uint32_t{JZ_ORIGIN_TOP} : uint32_t{JZ_ORIGIN_BOTTOM}};
    if (request.info_only) return true;

    ImagePtr image =
        CreateImage(static_cast<uint32_t>(width), static_cast<uint32_t>(height), stored);
    if (!image) return false;
    JzImageInfo info = InfoOf(image.get());
    for (int64_t y = 0; y < height; ++y) {
        // In a bottom-up file, image row y is file row height-1-y.
        const uint8_t* src = p + pixel_offset + row_bytes * (top_down ? y : height - 1 - y);
        uint8_t* dst = RowOf(image.get(), info, static_cast<uint32_t>(y));
        if (bilevel) {
            // Only the bytes holding pixels are copied, so the row padding is dropped.
            std::memcpy(dst, src, (width + 7) / 8);
            // Our 1-bit pixels are black when set.
            if (palette[0].r == 0)
                for (int64_t i = 0; i < (width + 7) / 8; ++i)
                    dst[i] = static_cast<uint8_t>(~dst[i]);
            continue;
        }
        for (int64_t x = 0; x < width; ++x) {
            Rgb c;
            if (bits <= 8) {
                // Pixels fill each byte from the high bits down. With 4 bits at x=3: per_byte is
                // 2, shift is 8-4-4=0, so the low nibble of src[1] is used.
                uint32_t per_byte = 8 / bits;
                uint32_t shift = 8 - bits - (x % per_byte) * bits;
                c = palette[(src[x / per_byte] >> shift) & ((1u << bits) - 1)];
            } else if (bits == 24) {
                c = Rgb{src[x * 3 + 2], src[x * 3 + 1], src[x * 3]};
            } else {
                uint32_t v = bits == 16 ? U16(src + x * 2) : U32(src + x * 4);
                c = Rgb{Field(v, masks[0]), Field(v, masks[1]), Field(v, masks[2])};
            }
            if (stored == JZ_IMAGE_GRAY) {
                dst[x] = c.r;
            } else {
                dst[x * 3] = c.r;
                dst[x * 3 + 1] = c.g;
                dst[x * 3 + 2] = c.b;
            }
        }
    }
    ApplyResolution(image.get(), xdpi, ydpi);
    // The rows were put in top-first order above, whatever the file's order.
    out.info.origin = JZ_ORIGIN_TOP;
    out.info.stride = info.stride;
    out.image = std::move(image);
    return true;
}

namespace {

// Reverses the three bytes of each pixel (our RGB, the file's BGR). Each
// pixel but the last moves as one 32-bit word whose fourth byte the next
// pixel overwrites; the last is done byte by byte so that nothing past the
// row is read or written.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, uint32_t width) {
    uint32_t x = 0;
    for (; x + 1 < width; ++x) {
        uint32_t v;
        std::memcpy(&v, src + x * 3, 4);
        // On a little-endian load of bytes b0 b1 b2 b3, the byte swap followed by >>8 leaves b2 b1
        // b0 0 in memory order.
        v = __builtin_bswap32(v) >> 8;
        std::memcpy(dst + x * 3, &v, 4);
    }
    for (; x < width; ++x) {
        dst[x * 3] = src[x * 3 + 2];
        dst[x * 3 + 1] = src[x * 3 + 1];
        dst[x * 3 + 2] = src[x * 3];
    }
}

// Rows are converted into one reused buffer and written a block at a time:
// a page never exists a second time in memory, and every write is large.
constexpr uint64_t kBlockBytes = 256 << 10;

}  // namespace

bool WriteBmp(JzImage image, OutputFile& file) {
    JzImageInfo info = InfoOf(image);
    // RGB is written as 24 bits, grey as 8 and any other type as 1.
    uint32_t bits = info.type == JZ_IMAGE_RGB ? 24 : info.type == JZ_IMAGE_GRAY ? 8 : 1;
    uint32_t palette_size = bits == 24 ? 0 : 1u << bits;
    uint64_t row_bytes = (uint64_t{info.width} * bits + 31) / 32 * 4;
    // The pixel data follows the 14-byte file header, the 40-byte info header and 4 bytes per
    // palette entry.
    uint64_t offset = 14 + 40 + uint64_t{palette_size} * 4;
    uint64_t total = offset + row_bytes * info.height;
    // The file size field is 32 bits, so larger images are refused before anything is written.
    if (total > 0xFFFFFFFFu) return false;
    Bytes head(offset, 0);
    uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<uint32_t>(total));
    Put32(p + 10, static_cast<uint32_t>(offset));
    Put32(p + 14, 40);
    Put32(p + 18, info.width);
    // A positive height marks a bottom-up file, which is why rows are written last first.
    Put32(p + 22, info.height);
    Put16(p + 26, 1);
    Put16(p + 28, bits);
    Put32(p + 34, static_cast<uint32_t>(row_bytes * info.height));
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(image, &xdpi, &ydpi);
    // dpi is converted back to pixels per metre with rounding: 200 dpi gives 7874.
    Put32(p + 38, static_cast<uint32_t>(xdpi / kInchesPerMetre + 0.5));
    Put32(p + 42, static_cast<uint32_t>(ydpi / kInchesPerMetre + 0.5));
    Put32(p + 46, palette_size);
    for (uint32_t i = 0; i < palette_size; ++i) {
        // 1-bit: index 0 white, 1 black, so our bits are stored unchanged.
        uint8_t v = bits == 1 ? static_cast<uint8_t>(i == 0 ? 255 : 0) : static_cast<uint8_t>(i);
        // Grey entry i is the grey level i, so grey bytes are stored unchanged.
        std::memset(p + 54 + i * 4, v, 3);
    }
    if (!file.Write(head.data(), head.size())) return false;

    // At least one row per block even when a row exceeds 256 KiB. A 1000-pixel RGB row is 3000
    // bytes, giving 87 rows per block.
    const uint64_t rows_per_block = std::max<uint64_t>(1, kBlockBytes / row_bytes);
    Bytes block(std::min<uint64_t>(rows_per_block, info.height) * row_bytes);
    uint32_t used = static_cast<uint32_t>((uint64_t{info.width} * bits + 7) / 8);
    for (uint32_t y = 0; y < info.height;) {
        const uint32_t rows =
            static_cast<uint32_t>(std::min<uint64_t>(rows_per_block, info.height - y));
        for (uint32_t r = 0; r < rows; ++r, ++y) {
            const uint8_t* src = RowOf(image, info, info.height - 1 - y);
            uint8_t* dst = block.data() + row_bytes * r;
            if (bits == 24)
                SwapRedBlue(src, dst, info.width);
            else
                std::memcpy(dst, src, used);
            std::memset(dst + used, 0, row_bytes - used);
        }
        if (!file.Write(block.data(), row_bytes * rows)) return false;
    }
    return true;
}

}  // namespace jzimgfmt
