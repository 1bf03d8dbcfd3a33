// Owning handles for images and the small byte-span type the codecs share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "JzBaseImage.h"
#include "JzImgFmt.h"
#include "jzutil/ImagePtr.h"

namespace jzimgfmt {

using ImagePtr = jzutil::ImagePtr;

using Bytes = std::vector<uint8_t>;

struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline ImagePtr CreateImage(uint32_t width, uint32_t height, uint32_t type) {
    JzImage image = nullptr;
    JzBase_CreateImage(width, height, type, JZ_ORIGIN_TOP, &image);
    return ImagePtr(image);
}

inline JzImageInfo InfoOf(JzImage image) {
    JzImageInfo info{};
    JzBase_GetImageInfo(image, &info);
    return info;
}

inline uint8_t* DataOf(JzImage image) {
    uint8_t* data = nullptr;
    JzBase_GetImageData(image, &data);
    return data;
}

// Row y of the picture (0 = top) of any image, whatever its origin.
inline uint8_t* RowOf(JzImage image, const JzImageInfo& info, uint32_t y) {
    uint32_t r = info.origin == JZ_ORIGIN_BOTTOM ? info.height - 1 - y : y;
    return DataOf(image) + static_cast<size_t>(r) * info.stride;
}

// A copy in the given type and origin, or the image itself when it already is.
ImagePtr ConvertImage(ImagePtr image, uint32_t type, uint32_t origin);

// A copy of the whole page (whatever region is set) in the given type and
// origin; the caller's region is left as it was. Null on failure.
ImagePtr CloneWholeImage(JzImage image, uint32_t type, uint32_t origin);

// Resolution from a file's metadata; 0 keeps the default.
void ApplyResolution(JzImage image, double xdpi, double ydpi);

// The largest image a decoder makes: at most this many pixels on a side, and
// at most kMaxImageBytes for its pixels together with what the decoder keeps
// alongside them.
constexpr uint32_t kMaxImageSide = 1u << 17;
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;

// True when a decoder may allocate an image of this size, bits_per_pixel
// counting its working memory too.
bool AcceptableSize(uint64_t width, uint64_t height, uint32_t bits_per_pixel);

}  // namespace jzimgfmt
