// Owner of one base-library image. Header-only like the other helpers here; an
// includer links the image library, which it needs anyway to have an image.
#pragma once

#include <memory>

#include "JzBaseImage.h"

namespace jzutil {

struct ImageDeleter {
    void operator()(JzImage image) const { JzBase_DestroyImage(image); }
};
using ImagePtr = std::unique_ptr<JzImageObj, ImageDeleter>;

}  // namespace jzutil
