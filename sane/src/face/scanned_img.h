// One finished page as the host receives it: its parameters and a store that
// holds the bitmap header and the rows in the layout the host chose.
#pragma once

#include <sane/sane.h>

#include <memory>
#include <string>

#include "bitmap_layout.h"
#include "image_buffer.h"
#include "jzsane.h"
#include "jzsane_face.h"
#include "refer.h"

namespace jzsane::face {

struct page_layout {
    int resolution = 200;
    int32_t header_mode = kHeaderInfoOnly;
    image_format_block format;
};

class scanned_img final : public IScanImg, public refer {
  public:
    // Copies the page out of an image event into a store at path (memory
    // when small). The result has no data (size 0) when it could not be stored.
    scanned_img(const sane_image& page, SANE_Handle handle, const page_layout& layout,
                const std::string& path);

    int add_ref() override { return refer::add_ref(); }
    int release() override { return refer::release(); }
    int width() override { return params_.pixels_per_line; }
    int stride() override { return static_cast<int>(stride_); }
    int height() override { return params_.lines; }
    int bits_per_pixel() override { return params_.depth * channels_of(params_); }
    int channels() override { return channels_of(params_); }
    int frame_format() override { return params_.format; }
    uint64_t data_size() override { return buffer_ ? buffer_->size() : 0; }
    int header_size() override { return static_cast<int>(header_length_); }
    uint8_t* data_window(uint32_t offset_low, uint32_t offset_high, uint32_t* length) override;
    int copy_data(void* destination, uint32_t* length, uint32_t offset_low,
                  uint32_t offset_high) override;
    const char* file_path() override;
    void keep_file(bool keep) override;
    void parameters(scan_img_params* out) override;

  private:
    ~scanned_img() override = default;
    void convert_to_g4(const sane_image& page);

    SANE_Parameters params_;
    SANE_Handle handle_;
    page_layout layout_;
    std::string path_;
    uint32_t stride_ = 0;
    size_t header_length_ = 0;
    std::unique_ptr<image_buffer> buffer_;
};

}  // namespace jzsane::face
