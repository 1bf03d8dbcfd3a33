// Quarter and half turns. Byte-sized pixels are moved in square tiles so that
// both images are walked in cache-sized pieces; 1-bit pixels go bit by bit.
#include <algorithm>
#include <cstring>

#include "image_object.h"
#include "pixel_rows.h"

namespace {

enum class Turn { kLeft, kRight, kHalf };

constexpr uint32_t kTile = 64;

// Source coordinates of destination pixel (dx, dy).
inline void SourceOf(Turn turn, const JzImageObj& src, uint32_t dx, uint32_t dy, uint32_t& sx,
                     uint32_t& sy) {
    // For a left turn of a 4-wide, 3-high source, destination (0,0) reads source (3,0): the
    // top-right pixel becomes the top-left.
    switch (turn) {
        case Turn::kLeft:
            sx = src.width - 1 - dy;
            sy = dx;
            break;
        case Turn::kRight:
            sx = dy;
            sy = src.height - 1 - dx;
            break;
        case Turn::kHalf:
            sx = src.width - 1 - dx;
            sy = src.height - 1 - dy;
            break;
    }
}

// Walks the destination in 64x64 tiles, writing along destination rows while reading down source
// columns within the tile. bpp is 1 for gray and 3 for RGB.
void TurnBytes(Turn turn, const JzImageObj& src, JzImageObj& dst, uint32_t bpp) {
    for (uint32_t ty = 0; ty < dst.height; ty += kTile) {
        uint32_t ey = std::min(dst.height, ty + kTile);
        for (uint32_t tx = 0; tx < dst.width; tx += kTile) {
            uint32_t ex = std::min(dst.width, tx + kTile);
            for (uint32_t dy = ty; dy < ey; ++dy) {
                // dst.Row and src.Row each apply their own image's origin, so the two origins may
                // differ.
                uint8_t* d = dst.Row(dy) + size_t{tx} * bpp;
                for (uint32_t dx = tx; dx < ex; ++dx, d += bpp) {
                    uint32_t sx, sy;
                    SourceOf(turn, src, dx, dy, sx, sy);
                    const uint8_t* s = src.Row(sy) + size_t{sx} * bpp;
                    if (bpp == 1) {
                        *d = *s;
                    } else {
                        d[0] = s[0];
                        d[1] = s[1];
                        d[2] = s[2];
                    }
                }
            }
        }
    }
}

void TurnBits(Turn turn, const JzImageObj& src, JzImageObj& dst) {
    for (uint32_t dy = 0; dy < dst.height; ++dy) {
        uint8_t* d = dst.Row(dy);
        // Each destination row is zeroed first and only black bits are then set, so the unused
        // bits of the last byte end up 0.
        std::memset(d, 0, (dst.width + 7) / 8);
        for (uint32_t dx = 0; dx < dst.width; ++dx) {
            uint32_t sx, sy;
            SourceOf(turn, src, dx, dy, sx, sy);
            if (jzimage::GetBit(src.Row(sy), sx)) jzimage::SetBit(d, dx, true);
        }
    }
}

int Rotate(Turn turn, JzImage source, JzImage destination) {
    // Turning in place is refused, because writes would overwrite source pixels that have not yet
    // been read.
    if (!source || !destination || source == destination) return -1;
    bool quarter = turn != Turn::kHalf;
    uint32_t want_w = quarter ? source->height : source->width;
    uint32_t want_h = quarter ? source->width : source->height;
    // The origins need not match, and neither image's region is consulted.
    if (destination->type != source->type || destination->width != want_w ||
        destination->height != want_h)
        return -1;
    if (source->type == JZ_IMAGE_BW) {
        TurnBits(turn, *source, *destination);
    } else {
        TurnBytes(turn, *source, *destination, source->type == JZ_IMAGE_RGB ? 3 : 1);
    }
    // A quarter turn swaps the axes, so a 300x150 dpi source gives a 150x300 dpi destination.
    destination->xdpi = quarter ? source->ydpi : source->xdpi;
    destination->ydpi = quarter ? source->xdpi : source->ydpi;
    return 0;
}

}  // namespace

extern "C" {

int JzBase_ImageRotateLeft(JzImage source, JzImage destination) {
    return Rotate(Turn::kLeft, source, destination);
}

int JzBase_ImageRotateRight(JzImage source, JzImage destination) {
    return Rotate(Turn::kRight, source, destination);
}

int JzBase_ImageRotate180(JzImage source, JzImage destination) {
    return Rotate(Turn::kHalf, source, destination);
}

}  // extern "C"
