/*
 * Lays out a page's store: the row length, and the header bytes placed in front of the rows. The
 * header is an optional 14-byte file header, a 40-byte information header and a grey palette for
 * 1- and 8-bit pages. Multi-byte fields are written little-endian at fixed offsets into a zeroed
 * buffer. Driver rows are converted in place to bitmap order and polarity.
 */
#include "bitmap_layout.h"

#include <utility>

namespace jzsane::face {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// Low byte first, as the bitmap format stores its fields.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// For example, 8-bit RGB gives 24 and 1-bit grey gives 1.
uint32_t bits_per_pixel(const SANE_Parameters& params) {
    return static_cast<uint32_t>(params.depth * channels_of(params));
}

uint32_t palette_entries(const SANE_Parameters& params) {
    // Only 1- and 8-bit pages carry a palette; 24-bit colour has none.
    switch (bits_per_pixel(params)) {
        case 1:
            return 2;
        case 8:
            return 256;
        default:
            return 0;
    }
}

}  // namespace

uint32_t stored_stride(const SANE_Parameters& params, int32_t format_word, int32_t mode) {
    const auto bytes = static_cast<uint32_t>(params.bytes_per_line);
    const bool padded =
        format_word == kFormatBitmap && (params.depth >= 8 || stored_as_bitmap(format_word, mode));
    // Rounds up to a multiple of 4, e.g. 1001 bytes → (1001+3)&~3 = 1004.
    return padded ? (bytes + 3) & ~3u : bytes;
}

std::vector<uint8_t> bitmap_header(const SANE_Parameters& params, int resolution,
                                   int32_t format_word, int32_t mode) {
    if (!stored_as_bitmap(format_word, mode)) return {};
    const uint32_t entries = palette_entries(params);
    const uint32_t palette_size = entries * 4;
    const uint32_t file_header = mode == kHeaderFile ? kFileHeaderSize : 0;
    const uint32_t stride = stored_stride(params, format_word, mode);
    const auto lines = static_cast<uint32_t>(params.lines);
    // Zero-filled, so the fields not set here (compression, colours used, reserved) stay 0.
    std::vector<uint8_t> out(file_header + kInfoHeaderSize + palette_size, 0);

    if (file_header) {
        put16(out, 0, 0x4D42);  // "BM"
        // The whole file, palette included, so that readers that check the
        // size against the file accept it.
        put32(out, 2, stride * lines + static_cast<uint32_t>(out.size()));
        // The offset of the first row: both headers plus the palette.
        put32(out, 10, palette_size + kFileHeaderSize + kInfoHeaderSize);
    }
    const size_t info = file_header;
    // Dots per inch to dots per metre, rounded; 300 dpi gives 11811.
    const auto per_metre = static_cast<uint32_t>(resolution * 39.37 + 0.5);
    put32(out, info, kInfoHeaderSize);
    put32(out, info + 4, static_cast<uint32_t>(params.pixels_per_line));
    put32(out, info + 8, lines);  // positive: rows bottom-up
    put16(out, info + 12, 1);
    put16(out, info + 14, static_cast<uint16_t>(bits_per_pixel(params)));
    put32(out, info + 20, stride * lines);
    put32(out, info + 24, per_metre);
    put32(out, info + 28, per_metre);

    const size_t palette = info + kInfoHeaderSize;
    for (uint32_t i = 0; i < entries; ++i) {
        // Two entries give 0 black and 1 white (0xFF). 256 entries give entry i grey level i.
        // Multiplying by 0x010101 copies the level into blue, green and red.
        const uint32_t grey = entries == 2 ? i * 0xFF : i;
        put32(out, palette + 4 * i, grey * 0x010101);
    }
    return out;
}

void to_bitmap_row(uint8_t* row, size_t bytes, const SANE_Parameters& params) {
    if (params.depth == 1) {
        // Inverting the bits turns the driver's 1 = black into palette index 0 = black.
        for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    } else if (params.depth == 8 && channels_of(params) == 3) {
        // Swaps red and blue in each 3-byte pixel. The i + 2 < bytes test leaves any trailing
        // bytes short of a whole pixel untouched.
        for (size_t i = 0; i + 2 < bytes; i += 3) std::swap(row[i], row[i + 2]);
    }
}

}  // namespace jzsane::face
