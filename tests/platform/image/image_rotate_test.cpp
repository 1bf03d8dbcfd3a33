// The three turns on every type and origin, against a reference computed
// pixel by pixel in picture coordinates.
#include <gtest/gtest.h>

#include <functional>

#include "JzBaseImage.h"

namespace {

struct ImageCloser {
    void operator()(JzImage image) const { JzBase_DestroyImage(image); }
};
using Image = std::unique_ptr<JzImageObj, ImageCloser>;

// A value for picture pixel (x, y) that differs between neighbours.
uint32_t Value(uint32_t x, uint32_t y) { return (x * 7 + y * 13 + (x * y) % 5) & 0xFF; }

// Reads pixel (x, y) in picture coordinates for any type. It returns a bit for one-bit images
// (most significant bit first), a byte for grey, and for colour the three bytes packed into one
// number with the first byte lowest.
uint32_t Get(JzImage image, uint32_t x, uint32_t y) {
    JzImageInfo info{};
    uint8_t* data = nullptr;
    JzBase_GetImageInfo(image, &info);
    JzBase_GetImageData(image, &data);
    uint8_t* row =
        data + size_t{info.origin == JZ_ORIGIN_TOP ? y : info.height - 1 - y} * info.stride;
    if (info.type == JZ_IMAGE_BW) return (row[x / 8] >> (7 - x % 8)) & 1;
    if (info.type == JZ_IMAGE_GRAY) return row[x];
    return row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
}

// Writes a value at picture pixel (x, y). One-bit images keep only its lowest bit and leave the
// byte's other bits alone. Colour stores v, v + 1 and v + 2, so swapped channels would be caught.
void Put(JzImage image, uint32_t x, uint32_t y, uint32_t v) {
    JzImageInfo info{};
    uint8_t* data = nullptr;
    JzBase_GetImageInfo(image, &info);
    JzBase_GetImageData(image, &data);
    uint8_t* row =
        data + size_t{info.origin == JZ_ORIGIN_TOP ? y : info.height - 1 - y} * info.stride;
    if (info.type == JZ_IMAGE_BW) {
        uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
        row[x / 8] = static_cast<uint8_t>((v & 1) ? row[x / 8] | mask : row[x / 8] & ~mask);
    } else if (info.type == JZ_IMAGE_GRAY) {
        row[x] = static_cast<uint8_t>(v);
    } else {
        row[x * 3] = static_cast<uint8_t>(v);
        row[x * 3 + 1] = static_cast<uint8_t>(v + 1);
        row[x * 3 + 2] = static_cast<uint8_t>(v + 2);
    }
}

// One kind of turn: its function, whether it swaps width and height, and how a destination pixel
// maps back to its source pixel.
struct Turn {
    const char* name;
    int (*rotate)(JzImage, JzImage);
    bool quarter;
    // Source pixel shown at destination (dx, dy) of a w x h source.
    std::function<std::pair<uint32_t, uint32_t>(uint32_t, uint32_t, uint32_t, uint32_t)> from;
};

TEST(Rotate, EveryTurnTypeAndOrigin) {
    const Turn turns[] = {
        {"left", JzBase_ImageRotateLeft, true,
         [](uint32_t dx, uint32_t dy, uint32_t w, uint32_t) {
             // Left turn: destination (0, 0) shows source (w - 1, 0), the source's top-right
             // corner, which is (74, 0) for w = 75.
             return std::pair{w - 1 - dy, dx};
         }},
        {"right", JzBase_ImageRotateRight, true,
         [](uint32_t dx, uint32_t dy, uint32_t, uint32_t h) {
             // Right turn: destination (0, 0) shows source (0, h - 1), the bottom-left corner,
             // which is (0, 129) for h = 130.
             return std::pair{dy, h - 1 - dx};
         }},
        {"180", JzBase_ImageRotate180, false,
         [](uint32_t dx, uint32_t dy, uint32_t w, uint32_t h) {
             return std::pair{w - 1 - dx, h - 1 - dy};
         }},
    };
    // Sizes beyond one 64-pixel tile and not multiples of 8.
    const uint32_t w = 75, h = 130;
    for (const Turn& t : turns)
        for (uint32_t type : {1u, 2u, 4u})
            for (uint32_t origin : {1u, 2u}) {
                JzImage raw = nullptr;
                ASSERT_EQ(0, JzBase_CreateImage(w, h, type, origin, &raw));
                Image src(raw);
                JzBase_SetImageResolution(src.get(), 300, 200);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) Put(src.get(), x, y, Value(x, y));
                // Quarter turns swap the sizes, so 75x130 becomes 130x75.
                uint32_t dw = t.quarter ? h : w, dh = t.quarter ? w : h;
                // 3 - origin turns 1 into 2 and 2 into 1, so the destination always has the other
                // origin from the source.
                ASSERT_EQ(0, JzBase_CreateImage(dw, dh, type, 3 - origin, &raw));
                Image dst(raw);
                ASSERT_EQ(0, t.rotate(src.get(), dst.get()));
                int wrong = 0;
                for (uint32_t dy = 0; dy < dh; ++dy)
                    for (uint32_t dx = 0; dx < dw; ++dx) {
                        auto [sx, sy] = t.from(dx, dy, w, h);
                        // Mismatches are counted rather than asserted pixel by pixel, so a failure
                        // prints one line for each turn, type and origin.
                        wrong += Get(dst.get(), dx, dy) != Get(src.get(), sx, sy);
                    }
                EXPECT_EQ(0, wrong) << t.name << " type " << type << " origin " << origin;
                uint32_t xdpi = 0, ydpi = 0;
                JzBase_GetImageResolution(dst.get(), &xdpi, &ydpi);
                // The source is 300 by 200. A quarter turn swaps the two resolutions so xdpi
                // becomes 200, while the half turn keeps 300.
                EXPECT_EQ(t.quarter ? 200u : 300u, xdpi);
                // Wrong sizes and mixed types are refused.
                ASSERT_EQ(0, JzBase_CreateImage(dw + 1, dh, type, origin, &raw));
                Image bad(raw);
                EXPECT_NE(0, t.rotate(src.get(), bad.get()));
                // type == 4 ? 2 : 4 picks a type that differs from the source's.
                ASSERT_EQ(0, JzBase_CreateImage(dw, dh, type == 4 ? 2 : 4, origin, &raw));
                Image other(raw);
                EXPECT_NE(0, t.rotate(src.get(), other.get()));
            }
}

}  // namespace
