#include "pix_convert.h"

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
    size_t bytes = (size_t{view.info.width} * bits + 7) / 8;
    uint8_t tail = 0xFF;
    if (bits == 1 && view.info.width % 8)
        tail = static_cast<uint8_t>(0xFF00u >> (view.info.width % 8));
    for (uint32_t y = 0; y < view.info.height; ++y) {
        auto* line = reinterpret_cast<uint8_t*>(data + static_cast<size_t>(y) * wpl);
        std::memcpy(line, view.Row(y), bytes);
        line[bytes - 1] &= tail;
    }
    pixEndianByteSwap(pix);
}

}  // namespace

PixPtr ToPix(JzImage image) {
    ImageView view;
    if (!view.Load(image)) return nullptr;
    int depth = view.info.type == JZ_IMAGE_BW ? 1 : view.info.type == JZ_IMAGE_GRAY ? 8 : 32;
    PixPtr pix(pixCreateNoInit(static_cast<l_int32>(view.info.width),
                               static_cast<l_int32>(view.info.height), depth));
    if (!pix) return nullptr;
    if (depth == 32) {
        pixSetSpp(pix.get(), 3);
        l_uint32* data = pixGetData(pix.get());
        int wpl = pixGetWpl(pix.get());
        for (uint32_t y = 0; y < view.info.height; ++y) {
            const uint8_t* row = view.Row(y);
            l_uint32* line = data + static_cast<size_t>(y) * wpl;
            for (uint32_t x = 0; x < view.info.width; ++x, row += 3)
                line[x] = (l_uint32{row[0]} << L_RED_SHIFT) | (l_uint32{row[1]} << L_GREEN_SHIFT) |
                          (l_uint32{row[2]} << L_BLUE_SHIFT);
        }
    } else {
        std::memset(pixGetData(pix.get()), 0,
                    sizeof(l_uint32) * pixGetWpl(pix.get()) * view.info.height);
        CopyPackedRows(view, pix.get());
    }
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(image, &xdpi, &ydpi);
    pixSetResolution(pix.get(), static_cast<l_int32>(xdpi), static_cast<l_int32>(ydpi));
    return pix;
}

ImagePtr FromPix(PIX* pix, uint32_t type) {
    if (!pix) return nullptr;
    int want = type == JZ_IMAGE_BW ? 1 : type == JZ_IMAGE_GRAY ? 8 : 32;
    PixPtr converted(want == 1   ? pixConvertTo1(pix, 128)
                     : want == 8 ? pixConvertTo8(pix, 0)
                                 : pixConvertTo32(pix));
    if (!converted) return nullptr;
    PIX* src = converted.get();
    uint32_t w = pixGetWidth(src), h = pixGetHeight(src);
    ImagePtr image = NewImage(w, h, type);
    ImageView view;
    if (!image || !view.Load(image.get())) return nullptr;
    l_uint32* data = pixGetData(src);
    int wpl = pixGetWpl(src);
    if (want == 32) {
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
        PixPtr swapped(pixEndianByteSwapNew(src));
        if (!swapped) return nullptr;
        l_uint32* sdata = pixGetData(swapped.get());
        size_t bytes = (size_t{w} * want + 7) / 8;
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(view.Row(y), sdata + static_cast<size_t>(y) * wpl, bytes);
    }
    l_int32 xres = 0, yres = 0;
    pixGetResolution(pix, &xres, &yres);
    if (xres > 0 && yres > 0)
        JzBase_SetImageResolution(image.get(), static_cast<uint32_t>(xres),
                                  static_cast<uint32_t>(yres));
    return image;
}

}  // namespace jzimgproc
