// The current region (ROI) of an image.
#include "image_object.h"

extern "C" {

int JzBase_SetImageROI(JzImage image, const JzRect* region) {
    if (!image || !region) return -1;
    const JzRect& r = *region;
    // Checking left < right and top < bottom first makes right and bottom positive, so casting
    // them to unsigned for the size checks is exact.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        static_cast<uint32_t>(r.right) > image->width ||
        static_cast<uint32_t>(r.bottom) > image->height)
        return -1;
    image->region = r;
    image->has_region = true;
    return 0;
}

int JzBase_GetImageROI(JzImage image, JzRect* region) {
    if (!image || !region) return -1;
    *region = image->Region();
    return 0;
}

int JzBase_ResetImageROI(JzImage image) {
    if (!image) return -1;
    // The stored rectangle stays, but it is ignored while has_region is false.
    image->has_region = false;
    return 0;
}

}  // extern "C"
