// Fills a rectangle, or everything around it, with one colour.
#include <algorithm>
#include <cstring>

#include "JzImgProc.h"
#include "image_access.h"

namespace jzimgproc {
namespace {

// Half-open column range; begin equal to end means nothing to paint.
struct Span {
    uint32_t begin;
    uint32_t end;  // exclusive
};

// The rectangle clipped to [0, limit) along one axis; empty when it misses.
Span Clip(int start, int length, uint32_t limit) {
    // The sum is taken in 64 bits so start plus length cannot overflow int. For example, start
    // -10, length 30 and limit 20 give 0 to 20, and start 25 gives the empty span.
    int64_t begin = std::clamp<int64_t>(start, 0, limit);
    int64_t end = std::clamp<int64_t>(int64_t{start} + length, 0, limit);
    return end > begin ? Span{static_cast<uint32_t>(begin), static_cast<uint32_t>(end)}
                       : Span{0, 0};
}

class Painter {
  public:
    // The colour holds red in its lowest byte, then green, then blue. The luma serves grey images
    // and, through the 128 cut, black-and-white ones.
    Painter(const ImageView& view, uint32_t colour) : view_(view) {
        rgb_[0] = colour & 0xFF;
        rgb_[1] = (colour >> 8) & 0xFF;
        rgb_[2] = (colour >> 16) & 0xFF;
        grey_ = Luma(rgb_[0], rgb_[1], rgb_[2]);
    }

    void Fill(uint32_t y, Span span) const {
        if (span.end <= span.begin) return;
        uint8_t* row = view_.Row(y);
        switch (view_.info.type) {
            case JZ_IMAGE_RGB:
                for (uint32_t x = span.begin; x < span.end; ++x)
                    std::memcpy(row + size_t{x} * 3, rgb_, 3);
                break;
            case JZ_IMAGE_GRAY:
                // Grey pixels are one byte each, so a span is one memset.
                std::memset(row + span.begin, grey_, span.end - span.begin);
                break;
            default:
                // A bit is set to black when the fill colour's luma is below 128.
                for (uint32_t x = span.begin; x < span.end; ++x) PutBit(row, x, grey_ < 128);
                break;
        }
    }

  private:
    const ImageView& view_;
    uint8_t rgb_[3];
    uint8_t grey_;
};

bool SameShape(const JzImageInfo& a, const JzImageInfo& b) {
    return a.width == b.width && a.height == b.height && a.type == b.type;
}

}  // namespace
}  // namespace jzimgproc

using namespace jzimgproc;

extern "C" int JzImgProc_ImageDecontamination(JzImage source, JzImage destination, int mode, int x,
                                              int y, int width, int height, uint32_t colour) {
    ImageView src, dst;
    // Both images must have the same shape, because destination rows are filled from source rows
    // with a byte count taken from the source.
    if (!src.Load(source) || !dst.Load(destination) || !SameShape(src.info, dst.info)) return -1;
    if ((mode != JZ_CLEAN_INSIDE && mode != JZ_CLEAN_OUTSIDE) || width <= 0 || height <= 0)
        return -1;
    // Only the bytes that hold pixels are copied, with partial bytes rounded up. For example, a
    // black-and-white row 10 pixels wide copies (10 + 7) / 8 = 2 bytes. Row maps both images
    // top-down, so differing origins still line up.
    if (source != destination) {
        size_t bytes = (size_t{src.info.width} * (src.info.type == JZ_IMAGE_RGB    ? 24
                                                  : src.info.type == JZ_IMAGE_GRAY ? 8
                                                                                   : 1) +
                        7) /
                       8;
        for (uint32_t row = 0; row < src.info.height; ++row)
            std::memcpy(dst.Row(row), src.Row(row), bytes);
    }
    Span cols = Clip(x, width, dst.info.width);
    Span rows = Clip(y, height, dst.info.height);
    Painter paint(dst, colour);
    const Span whole{0, dst.info.width};
    for (uint32_t row = 0; row < dst.info.height; ++row) {
        bool inside_rows = row >= rows.begin && row < rows.end;
        if (mode == JZ_CLEAN_INSIDE) {
            if (inside_rows) paint.Fill(row, cols);
        } else if (!inside_rows || cols.end <= cols.begin) {
            paint.Fill(row, whole);
        } else {
            paint.Fill(row, Span{0, cols.begin});
            paint.Fill(row, Span{cols.end, dst.info.width});
        }
    }
    return 0;
}
