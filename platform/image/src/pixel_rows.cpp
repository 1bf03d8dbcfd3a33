/*
 * Converts runs of pixels between three row layouts: type 1 packs eight pixels per byte, most
 * significant bit first, with a set bit meaning black; type 2 is one grey byte per pixel; type 4
 * is three bytes per pixel. ConvertRow copies when source and destination types match, and
 * otherwise converts pixel by pixel. Colour becomes grey through Luma, and grey or colour becomes
 * 1-bit by a threshold at 128. All bit addressing goes through GetBit and SetBit from the header.
 */
#include "pixel_rows.h"

#include <cstring>

namespace jzimage {
namespace {

inline uint8_t Luma(const uint8_t* rgb) {
    // The three weights sum to 256, so >>8 divides by 256 and +128 rounds to nearest. White
    // (255,255,255) gives (256*255+128)>>8 = 255.
    return static_cast<uint8_t>((77u * rgb[0] + 150u * rgb[1] + 29u * rgb[2] + 128u) >> 8);
}

// Byte-aligned runs of 1-bit pixels are copied whole; anything else goes
// pixel by pixel.
void CopyBits(const uint8_t* src, uint32_t src_x, uint8_t* dst, uint32_t dst_x, uint32_t count) {
    // memcpy only works when both runs start on a byte boundary. The tail is set bit by bit so
    // that destination bits past count keep their value. For count 13, one byte is copied and bits
    // 8..12 are set singly.
    if ((src_x & 7) == 0 && (dst_x & 7) == 0) {
        uint32_t whole = count / 8;
        std::memcpy(dst + dst_x / 8, src + src_x / 8, whole);
        for (uint32_t i = whole * 8; i < count; ++i) SetBit(dst, dst_x + i, GetBit(src, src_x + i));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) SetBit(dst, dst_x + i, GetBit(src, src_x + i));
}

}  // namespace

void ConvertRow(const uint8_t* src, uint32_t src_type, uint32_t src_x, uint8_t* dst,
                uint32_t dst_type, uint32_t dst_x, uint32_t count) {
    if (src_type == dst_type) {
        if (src_type == 1) {
            CopyBits(src, src_x, dst, dst_x, count);
        } else {
            // Any type other than 4 is treated here as one byte per pixel. memmove tolerates
            // overlapping src and dst.
            uint32_t bpp = src_type == 4 ? 3 : 1;
            std::memmove(dst + size_t{dst_x} * bpp, src + size_t{src_x} * bpp, size_t{count} * bpp);
        }
        return;
    }
    if (src_type == 1) {
        for (uint32_t i = 0; i < count; ++i) {
            // A set bit is black, so it becomes 0 and a clear bit becomes 255.
            uint8_t v = GetBit(src, src_x + i) ? 0 : 255;
            if (dst_type == 2) {
                dst[dst_x + i] = v;
            } else {
                std::memset(dst + size_t{dst_x + i} * 3, v, 3);
            }
        }
        return;
    }
    if (src_type == 2) {
        const uint8_t* s = src + src_x;
        if (dst_type == 4) {
            uint8_t* d = dst + size_t{dst_x} * 3;
            for (uint32_t i = 0; i < count; ++i, d += 3) d[0] = d[1] = d[2] = s[i];
        } else {
            for (uint32_t i = 0; i < count; ++i) SetBit(dst, dst_x + i, s[i] < 128);
        }
        return;
    }
    // Any source type other than 1 or 2 is read as three bytes per pixel.
    const uint8_t* s = src + size_t{src_x} * 3;
    if (dst_type == 2) {
        uint8_t* d = dst + dst_x;
        for (uint32_t i = 0; i < count; ++i, s += 3) d[i] = Luma(s);
    } else {
        for (uint32_t i = 0; i < count; ++i, s += 3) SetBit(dst, dst_x + i, Luma(s) < 128);
    }
}

}  // namespace jzimage
