// The image object behind the JzImage handle, shared by the image operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "JzBaseImage.h"

struct JzImageObj {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t type = 0;
    uint32_t stride = 0;
    uint32_t origin = JZ_ORIGIN_TOP;
    uint8_t* data = nullptr;         // rows in memory order
    std::unique_ptr<uint8_t[]> own;  // empty when the rows are the caller's
    bool has_region = false;
    JzRect region{};
    uint32_t xdpi = JZ_IMAGE_DEFAULT_DPI;
    uint32_t ydpi = JZ_IMAGE_DEFAULT_DPI;

    // Picture row y (0 = top), whatever the origin.
    uint8_t* Row(uint32_t y) const {
        uint32_t r = origin == JZ_ORIGIN_BOTTOM ? height - 1 - y : y;
        return data + static_cast<size_t>(r) * stride;
    }
    JzRect Region() const {
        if (has_region) return region;
        return JzRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    }
};

namespace jzimage {

// Largest pixel buffer we allocate; a bound on what damaged files can ask for.
constexpr uint64_t kMaxImageBytes = 1ull << 30;
constexpr uint32_t kMaxSide = 1u << 17;

bool ValidType(uint32_t type);
uint32_t BitsPerPixel(uint32_t type);
// Rows padded to 4 bytes; 0 when the width is out of range.
uint32_t StrideFor(uint32_t width, uint32_t type);
// A new owned image, or null when the size or type is refused or memory runs out.
std::unique_ptr<JzImageObj> NewImage(uint32_t width, uint32_t height, uint32_t type,
                                     uint32_t origin);

}  // namespace jzimage
