/*
 * Helpers over the JzBase image calls that the codecs share. They convert or clone an image into a
 * requested type and origin, set a resolution only when the values are plausible, and decide
 * whether a decoder may allocate an image of a given size.
 */
#include "image_handle.h"

#include <cmath>

namespace jzimgfmt {

ImagePtr ConvertImage(ImagePtr image, uint32_t type, uint32_t origin) {
    if (!image) return image;
    JzImageInfo info = InfoOf(image.get());
    // KEEP takes the image's own type, but a KEEP origin asks for top-down rows, so a bottom-up
    // image is still copied.
    if (type == JZ_IMAGE_KEEP) type = info.type;
    if (origin == JZ_ORIGIN_KEEP) origin = JZ_ORIGIN_TOP;
    if (type == info.type && origin == info.origin) return image;
    JzImage converted = nullptr;
    // The region is cleared so that the clone covers the whole page. It stays cleared on the input
    // afterwards.
    JzBase_ResetImageROI(image.get());
    if (JzBase_CloneImage(image.get(), type, origin, &converted) != 0) return nullptr;
    return ImagePtr(converted);
}

ImagePtr CloneWholeImage(JzImage image, uint32_t type, uint32_t origin) {
    JzImage converted = nullptr;
    JzRect region{};
    JzBase_GetImageROI(image, &region);
    JzBase_ResetImageROI(image);
    int rc = JzBase_CloneImage(image, type, origin, &converted);
    JzBase_SetImageROI(image, &region);
    return rc == 0 ? ImagePtr(converted) : nullptr;
}

void ApplyResolution(JzImage image, double xdpi, double ydpi) {
    // Non-finite values and values outside 1 to 100000 leave the default in place. Accepted values
    // are rounded, so 299.6 becomes 300.
    auto usable = [](double dpi) { return std::isfinite(dpi) && dpi >= 1.0 && dpi <= 100000.0; };
    if (!usable(xdpi) || !usable(ydpi)) return;
    JzBase_SetImageResolution(image, static_cast<uint32_t>(std::lround(xdpi)),
                              static_cast<uint32_t>(std::lround(ydpi)));
}

bool AcceptableSize(uint64_t width, uint64_t height, uint32_t bits_per_pixel) {
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
    // Rows are padded to four bytes: width 1001 at 24 bits gives (24024+31)/32*4 = 3004 bytes.
    // With both sides capped at 2^17, the product stays below 2^64 for any bits_per_pixel.
    return (width * bits_per_pixel + 31) / 32 * 4 * height <= kMaxImageBytes;
}

}  // namespace jzimgfmt
