// Conversion between JzBase images and Leptonica images, the form the page
// analysis works in.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

#include "image_access.h"

namespace jzimgproc {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// The image, or the part of it in box (its region plays no part): 1-bit,
// 8-bit grey or 32-bit RGB, with the image's resolution. Null on failure.
PixPtr ToPix(JzImage image, const BOX* box = nullptr);

// A new image of the given type (1, 2 or 4) from a 1-, 8- or 32-bit pix, or
// from the part of it in box, converting as needed; the pix's resolution
// goes along. Null on failure.
ImagePtr FromPix(PIX* pix, uint32_t type, const BOX* box = nullptr);

// An 8-bit grey copy of the image taking every factor-th pixel of every
// factor-th row, for analysis at a coarser scale. Null on failure.
PixPtr SampledGrey(const ImageView& view, int factor);

}  // namespace jzimgproc
