// Owned Leptonica images.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace vscanner {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

}  // namespace vscanner
