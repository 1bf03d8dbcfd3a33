// Creation, destruction and the plain accessors of image objects.
#include <new>

#include "image_object.h"
#include "pixel_rows.h"

using jzimage::NewImage;
using jzimage::ValidType;

extern "C" {

int JzBase_CreateImage(uint32_t width, uint32_t height, uint32_t type, uint32_t origin,
                       JzImage* out) {
    if (!out) return -1;
    *out = nullptr;
    auto image = NewImage(width, height, type, origin);
    if (!image) return -1;
    *out = image.release();
    return 0;
}

int JzBase_CreateImageFromData(void* rows, const JzImageInfo* info, const JzRect* region,
                               uint32_t type, uint32_t origin, JzImage* out) {
    if (!out) return -1;
    *out = nullptr;
    // The source type must be 1, 2 or 4; 0 is not accepted for the caller's rows.
    if (!rows || !info || !ValidType(info->type)) return -1;
    // An origin of 0 in info means top, as in a create request.
    uint32_t src_origin = info->origin == JZ_ORIGIN_KEEP ? uint32_t{JZ_ORIGIN_TOP} : info->origin;
    // min_stride serves only as a width check: StrideFor gives 0 for a width of 0, a width above
    // kMaxSide, or a bad type.
    uint32_t min_stride = jzimage::StrideFor(info->width, info->type);
    // The caller's rows need not be padded; only whole pixels must fit.
    uint64_t row_bits = uint64_t{info->width} * jzimage::BitsPerPixel(info->type);
    // A caller's stride may be tighter than ours. A 10-pixel BW row needs 10 bits, so stride 2 (16
    // bits) passes, although StrideFor would give 4.
    if (min_stride == 0 || info->height == 0 || info->height > jzimage::kMaxSide ||
        uint64_t{info->stride} * 8 < row_bits)
        return -1;
    if (src_origin != JZ_ORIGIN_TOP && src_origin != JZ_ORIGIN_BOTTOM) return -1;
    if (type == JZ_IMAGE_KEEP) type = info->type;
    if (origin == JZ_ORIGIN_KEEP) origin = src_origin;

    std::unique_ptr<JzImageObj> image;
    // With the same type and origin, the image points at the caller's rows and leaves own empty,
    // so destroying it frees nothing of the caller's.
    if (type == info->type && origin == src_origin) {
        image.reset(new (std::nothrow) JzImageObj);
        if (!image) return -1;
        image->width = info->width;
        image->height = info->height;
        image->type = type;
        image->stride = info->stride;
        image->origin = origin;
        image->data = static_cast<uint8_t*>(rows);
    } else {
        image = NewImage(info->width, info->height, type, origin);
        if (!image) return -1;
        // A temporary object describes the caller's rows, so that Row maps them by their own
        // origin and stride during the conversion. Its own is empty, so destroying it frees
        // nothing.
        JzImageObj source;
        source.width = info->width;
        source.height = info->height;
        source.type = info->type;
        source.stride = info->stride;
        source.origin = src_origin;
        source.data = static_cast<uint8_t*>(rows);
        for (uint32_t y = 0; y < info->height; ++y)
            jzimage::ConvertRow(source.Row(y), source.type, 0, image->Row(y), type, 0, info->width);
    }
    // A refused region fails the whole call: the unique_ptr frees the new image, and out stays
    // null.
    if (region && JzBase_SetImageROI(image.get(), region) != 0) return -1;
    *out = image.release();
    return 0;
}

int JzBase_DestroyImage(JzImage image) {
    if (!image) return -1;
    delete image;
    return 0;
}

int JzBase_GetImageInfo(JzImage image, JzImageInfo* info) {
    if (!image || !info) return -1;
    *info = JzImageInfo{image->width, image->height, image->type, image->stride, image->origin};
    return 0;
}

int JzBase_GetImageData(JzImage image, uint8_t** data) {
    if (!image || !data) return -1;
    *data = image->data;
    return 0;
}

int JzBase_SetImageResolution(JzImage image, uint32_t xdpi, uint32_t ydpi) {
    if (!image || xdpi == 0 || ydpi == 0) return -1;
    image->xdpi = xdpi;
    image->ydpi = ydpi;
    return 0;
}

int JzBase_GetImageResolution(JzImage image, uint32_t* xdpi, uint32_t* ydpi) {
    if (!image || !xdpi || !ydpi) return -1;
    *xdpi = image->xdpi;
    *ydpi = image->ydpi;
    return 0;
}

}  // extern "C"
