/*
 * Validates image types and sizes and allocates owned pixel buffers. StrideFor pads each row to
 * whole 4-byte words and refuses a width by returning 0. NewImage relies on that 0, together with
 * limits on height and total bytes, before it allocates.
 */
#include "image_object.h"

#include <new>

namespace jzimage {

bool ValidType(uint32_t type) { return type == 1 || type == 2 || type == 4; }

uint32_t BitsPerPixel(uint32_t type) { return type == 4 ? 24 : type == 2 ? 8 : 1; }

uint32_t StrideFor(uint32_t width, uint32_t type) {
    if (width == 0 || width > kMaxSide || !ValidType(type)) return 0;
    uint64_t bits = uint64_t{width} * BitsPerPixel(type);
    // Bits are rounded up to 32, then counted as bytes: a 10-pixel BW row (10 bits) gives 4, and a
    // 3-pixel RGB row (72 bits) gives 12.
    return static_cast<uint32_t>((bits + 31) / 32 * 4);
}

std::unique_ptr<JzImageObj> NewImage(uint32_t width, uint32_t height, uint32_t type,
                                     uint32_t origin) {
    if (origin == JZ_ORIGIN_KEEP) origin = JZ_ORIGIN_TOP;
    if (origin != JZ_ORIGIN_TOP && origin != JZ_ORIGIN_BOTTOM) return nullptr;
    uint32_t stride = StrideFor(width, type);
    if (stride == 0 || height == 0 || height > kMaxSide) return nullptr;
    // This is computed in 64 bits because the largest stride, 393216 bytes, times a height of
    // 131072 exceeds 32 bits.
    uint64_t bytes = uint64_t{stride} * height;
    if (bytes > kMaxImageBytes) return nullptr;
    auto image = std::unique_ptr<JzImageObj>(new (std::nothrow) JzImageObj);
    if (!image) return nullptr;
    // Content is undefined by contract; skipping the zero fill matters for
    // full-page images.
    image->own.reset(new (std::nothrow) uint8_t[bytes]);
    if (!image->own) return nullptr;
    image->width = width;
    image->height = height;
    image->type = type;
    image->stride = stride;
    image->origin = origin;
    image->data = image->own.get();
    return image;
}

}  // namespace jzimage
