// How a page is laid out in its store: the row length, the bitmap header in
// front of the rows, and the host's choices that shape both.
#pragma once

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jzsane::face {

inline constexpr int32_t kFormatBitmap = 2;

// The image format block the driver reports at each start; the host sets the
// compression code and the fourth word.
struct image_format_block {
    int32_t format = kFormatBitmap;
    int32_t second = 0;
    int32_t compression = 0;
    int32_t fourth = 0;
};

enum header_mode : int32_t {
    kHeaderInfoOnly = 0,  // information header (and palette), no file header
    kHeaderFile = 1,      // a whole bitmap file
    kHeaderNone = 2,      // rows only, top-down
};

inline int channels_of(const SANE_Parameters& params) {
    return params.format == SANE_FRAME_RGB ? 3 : 1;
}

// Bytes per stored row. Bitmap rows are padded to 4 bytes; 1-bit rows too
// whenever a header makes the store a bitmap, since readers expect it.
uint32_t stored_stride(const SANE_Parameters& params, int32_t format_word, int32_t mode);

// Whether the rows are stored as a bitmap (bottom-up, BGR, 0 = black).
inline bool stored_as_bitmap(int32_t format_word, int32_t mode) {
    return format_word == kFormatBitmap && mode != kHeaderNone;
}

// The bytes in front of the first row; empty unless stored_as_bitmap.
std::vector<uint8_t> bitmap_header(const SANE_Parameters& params, int resolution,
                                   int32_t format_word, int32_t mode);

// Turns one driver row (RGB, 1 = black) into a bitmap row (BGR, 0 = black)
// in place.
void to_bitmap_row(uint8_t* row, size_t bytes, const SANE_Parameters& params);

}  // namespace jzsane::face
