// Owner of one base-library image, so no path out of a tool leaks it.
#pragma once

#include <string>

#include "JzBaseImage.h"
#include "JzImgFmt.h"

namespace tools {

class ImageHandle {
  public:
    ImageHandle() = default;
    ~ImageHandle() { reset(); }
    ImageHandle(const ImageHandle&) = delete;
    ImageHandle& operator=(const ImageHandle&) = delete;

    JzImage get() const { return image_; }
    JzImage* out() {
        reset();
        return &image_;
    }
    explicit operator bool() const { return image_ != nullptr; }
    void reset() {
        if (image_) JzBase_DestroyImage(image_);
        image_ = nullptr;
    }

  private:
    JzImage image_ = nullptr;
};

// Loads a file with origin top-down; type 0 keeps the file's own type.
// False (and no image) when the path is empty or the file cannot be read.
inline bool LoadImage(const std::string& path, uint32_t type, ImageHandle* image) {
    if (path.empty()) return false;
    JzImageInfo info{};
    if (JzImgFmt_LoadImage(path.c_str(), 0, &info, type, JZ_ORIGIN_TOP, image->out()) == 0 &&
        *image)
        return true;
    image->reset();
    return false;
}

}  // namespace tools
