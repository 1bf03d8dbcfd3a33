// Clone and copy: both move a region of pixels, converting types row by row.
#include "image_object.h"
#include "pixel_rows.h"

namespace {

// Copies a w-by-h block row by row. ConvertRow converts between types, and Row maps picture rows
// to memory for each image, so the two origins may differ; from and to must have equal sizes.
void CopyRegion(const JzImageObj& src, const JzRect& from, JzImageObj& dst, const JzRect& to) {
    uint32_t w = static_cast<uint32_t>(from.right - from.left);
    uint32_t h = static_cast<uint32_t>(from.bottom - from.top);
    for (uint32_t y = 0; y < h; ++y) {
        jzimage::ConvertRow(src.Row(static_cast<uint32_t>(from.top) + y), src.type,
                            static_cast<uint32_t>(from.left),
                            dst.Row(static_cast<uint32_t>(to.top) + y), dst.type,
                            static_cast<uint32_t>(to.left), w);
    }
}

}  // namespace

extern "C" {

int JzBase_CloneImage(JzImage image, uint32_t type, uint32_t origin, JzImage* out) {
    if (!out) return -1;
    *out = nullptr;
    if (!image) return -1;
    // With no region set, Region gives the whole image. The clone has no region, so
    // clone->Region() covers all of it.
    JzRect from = image->Region();
    if (type == JZ_IMAGE_KEEP) type = image->type;
    if (origin == JZ_ORIGIN_KEEP) origin = image->origin;
    auto clone = jzimage::NewImage(static_cast<uint32_t>(from.right - from.left),
                                   static_cast<uint32_t>(from.bottom - from.top), type, origin);
    if (!clone) return -1;
    CopyRegion(*image, from, *clone, clone->Region());
    clone->xdpi = image->xdpi;
    clone->ydpi = image->ydpi;
    *out = clone.release();
    return 0;
}

int JzBase_CopyImage(JzImage source, JzImage destination) {
    if (!source || !destination) return -1;
    JzRect from = source->Region();
    JzRect to = destination->Region();
    // Only the sizes must match, not the positions: a 10x5 region at (0,0) copies into a 10x5
    // region at (40,20).
    if (from.right - from.left != to.right - to.left ||
        from.bottom - from.top != to.bottom - to.top)
        return -1;
    // One image has one region: copying it onto itself changes nothing.
    if (source == destination) return 0;
    CopyRegion(*source, from, *destination, to);
    return 0;
}

}  // extern "C"
