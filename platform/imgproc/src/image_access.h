// Owning handles and pixel access for JzBase images, shared by the
// operations of this library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "JzBaseImage.h"
#include "jzutil/ImagePtr.h"

namespace jzimgproc {

using ImagePtr = jzutil::ImagePtr;

// The geometry of an image and its first row, read once per operation.
struct ImageView {
    JzImageInfo info{};
    uint8_t* data = nullptr;

    bool Load(JzImage image) {
        return image && JzBase_GetImageInfo(image, &info) == 0 &&
               JzBase_GetImageData(image, &data) == 0 && data && info.width && info.height &&
               (info.type == JZ_IMAGE_BW || info.type == JZ_IMAGE_GRAY ||
                info.type == JZ_IMAGE_RGB);
    }
    // Row y of the picture (0 = top), whatever the origin.
    uint8_t* Row(uint32_t y) const {
        uint32_t r = info.origin == JZ_ORIGIN_BOTTOM ? info.height - 1 - y : y;
        return data + static_cast<size_t>(r) * info.stride;
    }
};

inline ImagePtr NewImage(uint32_t width, uint32_t height, uint32_t type) {
    JzImage image = nullptr;
    if (JzBase_CreateImage(width, height, type, JZ_ORIGIN_TOP, &image) != 0) return nullptr;
    return ImagePtr(image);
}

inline bool BitAt(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void PutBit(uint8_t* row, uint32_t x, bool black) {
    uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>(black ? row[x >> 3] | mask : row[x >> 3] & ~mask);
}

// BT.601 luminance, the weights the base library converts with.
inline uint8_t Luma(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

}  // namespace jzimgproc
