/*
 * Converts images between JzBase form (read and written through ImageView) and Leptonica PIX form,
 * and makes a subsampled grey copy for coarse analysis. ToPix copies 1- and 8-bit rows straight
 * into Leptonica words and then clips the result, while it clips RGB during the copy into 32-bit
 * pixels. FromPix first brings the pix to the depth the target type needs, then clips and copies
 * it back row by row. Resolution goes in both directions, and ClipBox decides the region for both,
 * yielding the whole image when no box is given.
 */
#include "pix_convert.h"

#include <algorithm>
#include <cstring>

namespace jzimgproc {
namespace {

// Leptonica keeps 1- and 8-bit pixels in 32-bit words, first pixel in the most
// significant byte; on little-endian machines the bytes of each word are in
// the opposite order to the image rows, which pixEndianByteSwap mends.
void CopyPackedRows(const ImageView& view, PIX* pix) {
    l_uint32* data = pixGetData(pix);
    int wpl = pixGetWpl(pix);
    uint32_t bits = view.info.type == JZ_IMAGE_BW ? 1 : 8;
    // Bytes that hold one source row: a width of 10 needs (10 + 7) / 8 = 2 bytes at 1 bit and 10
    // bytes at 8 bits.
    size_t bytes = (size_t{view.info.width} * bits + 7) / 8;
    uint8_t tail = 0xFF;
    if (bits == 1 && view.info.width % 8)
        tail = static_cast<uint8_t>(0xFF00u >> (view.info.width % 8));
    for (uint32_t y = 0; y < view.info.height; ++y) {
        auto* line = reinterpret_cast<uint8_t*>(data + static_cast<size_t>(y) * wpl);
        std::memcpy(line, view.Row(y), bytes);
        // Clears padding bits the source row may carry, so nothing past the width reads as a
        // pixel; with tail 0xFF the byte is unchanged.
        line[bytes - 1] &= tail;
    }
    // Done once after all rows, because each row was copied in plain byte order.
    pixEndianByteSwap(pix);
}

void CarryResolution(JzImage image, PIX* pix) {
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(image, &xdpi, &ydpi);
    pixSetResolution(pix, static_cast<l_int32>(xdpi), static_cast<l_int32>(ydpi));
}

// The box clipped to w x h; false when nothing is left.
bool ClipBox(const BOX* box, uint32_t w, uint32_t h, BOX& out) {
    // With no box the whole image is the answer, and it is never empty.
    out = BOX{0, 0, static_cast<l_int32>(w), static_cast<l_int32>(h), 0};
    if (!box) return true;
    l_int32 x0 = std::max(box->x, 0), y0 = std::max(box->y, 0);
    // Sums go through 64 bits so a box near the int limits cannot overflow. For x = -5, w = 20 on
    // a width of 10: x0 = 0, x1 = min(15, 10) = 10, so w = 10.
    l_int32 x1 = std::min<l_int64>(int64_t{box->x} + box->w, w);
    l_int32 y1 = std::min<l_int64>(int64_t{box->y} + box->h, h);
    out = BOX{x0, y0, x1 - x0, y1 - y0, 0};
    // A box wholly outside, such as x = 12 on a width of 10, leaves w = -2 and fails.
    return out.w > 0 && out.h > 0;
}

}  // namespace

PixPtr ToPix(JzImage image, const BOX* box) {
    ImageView view;
    if (!view.Load(image)) return nullptr;
    BOX part{};
    if (!ClipBox(box, view.info.width, view.info.height, part)) return nullptr;
    // Packed rows are copied whole and clipped afterwards; only RGB is clipped while it is copied.
    if (view.info.type != JZ_IMAGE_RGB) {
        PixPtr whole(pixCreate(static_cast<l_int32>(view.info.width),
                               static_cast<l_int32>(view.info.height),
                               view.info.type == JZ_IMAGE_BW ? 1 : 8));
        if (!whole) return nullptr;
        CopyPackedRows(view, whole.get());
        CarryResolution(image, whole.get());
        if (!box) return whole;
        return PixPtr(pixClipRectangle(whole.get(), &part, nullptr));
    }
    // No initialisation is needed, because the loop below writes every pixel of the clipped area.
    PixPtr pix(pixCreateNoInit(part.w, part.h, 32));
    if (!pix) return nullptr;
    // Three samples per pixel: the alpha byte is left out.
    pixSetSpp(pix.get(), 3);
    l_uint32* data = pixGetData(pix.get());
    int wpl = pixGetWpl(pix.get());
    for (l_int32 y = 0; y < part.h; ++y) {
        const uint8_t* row = view.Row(static_cast<uint32_t>(part.y + y)) + size_t(part.x) * 3;
        l_uint32* line = data + static_cast<size_t>(y) * wpl;
        for (l_int32 x = 0; x < part.w; ++x, row += 3)
            line[x] = (l_uint32{row[0]} << L_RED_SHIFT) | (l_uint32{row[1]} << L_GREEN_SHIFT) |
                      (l_uint32{row[2]} << L_BLUE_SHIFT);
    }
    CarryResolution(image, pix.get());
    return pix;
}

ImagePtr FromPix(PIX* pix, uint32_t type, const BOX* box) {
    if (!pix) return nullptr;
    // BW maps to 1 bit and GRAY to 8 bits; every other type maps to 32 bits.
    int want = type == JZ_IMAGE_BW ? 1 : type == JZ_IMAGE_GRAY ? 8 : 32;
    int depth = pixGetDepth(pix);
    // A colormapped pix is always converted, because its raw values are palette indices. A clone
    // shares the caller's data instead of copying it.
    PixPtr converted(depth == want && !pixGetColormap(pix) ? pixClone(pix)
                     : want == 1                           ? pixConvertTo1(pix, 128)
                     : want == 8                           ? pixConvertTo8(pix, 0)
                                                           : pixConvertTo32(pix));
    if (!converted) return nullptr;
    BOX part{};
    if (!ClipBox(box, pixGetWidth(converted.get()), pixGetHeight(converted.get()), part))
        return nullptr;
    // 1- and 8-bit images are clipped into a new pix, so the copy below starts at its origin. For
    // 32 bits, the offset is applied to the data pointer at the next step instead.
    if (want != 32 && box) {
        converted.reset(pixClipRectangle(converted.get(), &part, nullptr));
        if (!converted) return nullptr;
        part.x = part.y = 0;
    }
    PIX* src = converted.get();
    uint32_t w = static_cast<uint32_t>(part.w), h = static_cast<uint32_t>(part.h);
    ImagePtr image = NewImage(w, h, type);
    ImageView view;
    if (!image || !view.Load(image.get())) return nullptr;
    int wpl = pixGetWpl(src);
    if (want == 32) {
        const l_uint32* data = pixGetData(src) + static_cast<size_t>(part.y) * wpl + part.x;
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = view.Row(y);
            const l_uint32* line = data + static_cast<size_t>(y) * wpl;
            for (uint32_t x = 0; x < w; ++x, row += 3) {
                row[0] = static_cast<uint8_t>(line[x] >> L_RED_SHIFT);
                row[1] = static_cast<uint8_t>(line[x] >> L_GREEN_SHIFT);
                row[2] = static_cast<uint8_t>(line[x] >> L_BLUE_SHIFT);
            }
        }
    } else {
        // The swap goes into a new pix because converted may be a clone, and swapping it in place
        // would change the caller's pix.
        PixPtr swapped(pixEndianByteSwapNew(src));
        if (!swapped) return nullptr;
        l_uint32* sdata = pixGetData(swapped.get());
        size_t bytes = (size_t{w} * want + 7) / 8;
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(view.Row(y), sdata + static_cast<size_t>(y) * wpl, bytes);
    }
    l_int32 xres = 0, yres = 0;
    // Resolution is read from the caller's pix and is set only when both axes are positive.
    pixGetResolution(pix, &xres, &yres);
    if (xres > 0 && yres > 0)
        JzBase_SetImageResolution(image.get(), static_cast<uint32_t>(xres),
                                  static_cast<uint32_t>(yres));
    return image;
}

PixPtr SampledGrey(const ImageView& view, int factor) {
    if (factor < 1) return nullptr;
    auto step = static_cast<uint32_t>(factor);
    // Rounded up so the last partial block is still sampled: a width of 10 with factor 3 gives 4
    // columns, taken from source columns 0, 3, 6 and 9.
    uint32_t w = (view.info.width + step - 1) / step, h = (view.info.height + step - 1) / step;
    PixPtr grey(pixCreateNoInit(static_cast<l_int32>(w), static_cast<l_int32>(h), 8));
    if (!grey) return nullptr;
    l_uint32* data = pixGetData(grey.get());
    int wpl = pixGetWpl(grey.get());
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = view.Row(y * step);
        l_uint32* line = data + static_cast<size_t>(y) * wpl;
        for (uint32_t x = 0, sx = 0; x < w; ++x, sx += step) {
            uint8_t v = view.info.type == JZ_IMAGE_RGB
                            ? Luma(row[sx * 3], row[sx * 3 + 1], row[sx * 3 + 2])
                        : view.info.type == JZ_IMAGE_GRAY ? row[sx]
                                                          : (BitAt(row, sx) ? 0 : 255);
            SET_DATA_BYTE(line, x, v);
        }
    }
    return grey;
}

}  // namespace jzimgproc
