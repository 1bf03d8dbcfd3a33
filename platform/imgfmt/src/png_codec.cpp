// PNG through libpng. libpng reports errors by longjmp, so each setjmp below
// sits in a function whose locals have no destructors; everything with a
// destructor lives in the caller.
#include <png.h>

#include <cstring>
#include <new>

#include "codecs.h"

namespace jzimgfmt {
namespace {

constexpr double kInchesPerMetre = 0.0254;

struct MemoryInput {
    ByteView data;
    size_t pos = 0;
};

void ReadCallback(png_structp png, png_bytep out, size_t size) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (size > in->data.size - in->pos) png_error(png, "truncated");
    std::memcpy(out, in->data.data + in->pos, size);
    in->pos += size;
}

void Quiet(png_structp, png_const_charp) {}
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct PngReadHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, channels = 0;
    double xdpi = 0, ydpi = 0;
    uint32_t stored = 0;
};

// Reads the header and sets the transforms that turn every PNG into one of
// our three layouts.
bool ReadHeader(png_structp png, png_infop info, PngHeader& h) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_get_IHDR(png, info, &h.width, &h.height, &h.depth, &h.colour, nullptr, nullptr, nullptr);
    h.channels = png_get_channels(png, info);
    png_uint_32 xppu = 0, yppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xppu, &yppu, &unit) && unit == PNG_RESOLUTION_METER) {
        h.xdpi = xppu * kInchesPerMetre;
        h.ydpi = yppu * kInchesPerMetre;
    }
    bool alpha = (h.colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    bool grey = !(h.colour & PNG_COLOR_MASK_COLOR);
    if (grey && h.depth == 1 && !alpha) {
        h.stored = JZ_IMAGE_BW;
        png_set_invert_mono(png);
    } else {
        h.stored = grey ? JZ_IMAGE_GRAY : JZ_IMAGE_RGB;
        png_set_strip_16(png);
        png_set_palette_to_rgb(png);
        png_set_expand_gray_1_2_4_to_8(png);
        if (alpha) {
            // Transparent areas become white, as on paper.
            png_color_16 white{};
            white.red = white.green = white.blue = white.gray = 255;
            png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

struct MemoryOutput {
    Bytes* out;
    bool failed = false;
};

void WriteCallback(png_structp png, png_bytep data, size_t size) {
    auto* sink = static_cast<MemoryOutput*>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        sink->failed = true;
        png_error(png, "out of memory");
    }
}
void Flush(png_structp) {}

struct PngWriteHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteHandles() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool WriteAll(png_structp png, png_infop info, const JzImageInfo& image, png_bytepp rows,
              uint32_t xdpi, uint32_t ydpi) {
    if (setjmp(png_jmpbuf(png))) return false;
    int colour = image.type == JZ_IMAGE_RGB ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    int depth = image.type == JZ_IMAGE_BW ? 1 : 8;
    png_set_IHDR(png, info, image.width, image.height, depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, static_cast<png_uint_32>(xdpi / kInchesPerMetre + 0.5),
                 static_cast<png_uint_32>(ydpi / kInchesPerMetre + 0.5), PNG_RESOLUTION_METER);
    // Fast settings: scanned pages are large and this is on the scan path.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    if (depth == 1) png_set_invert_mono(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// Image rows can be complete while the file lost its end; only a file that
// still has its IEND chunk is whole.
bool HasEndChunk(ByteView data) {
    size_t from = data.size > 64 ? data.size - 64 : 0;
    for (size_t i = from; i + 8 <= data.size; ++i)
        if (std::memcmp(data.data + i, "IEND", 4) == 0) return i + 8 <= data.size;
    return false;
}

// Bytes of compressed image data: the IDAT chunks' lengths.
uint64_t CompressedSize(ByteView data) {
    uint64_t total = 0;
    for (size_t at = 8; at + 12 <= data.size;) {
        uint64_t length = (uint64_t{data.data[at]} << 24) | (data.data[at + 1] << 16) |
                          (data.data[at + 2] << 8) | data.data[at + 3];
        if (std::memcmp(data.data + at + 4, "IDAT", 4) == 0) total += length;
        if (length > data.size - at - 12) break;
        at += 12 + length;
    }
    return total;
}

// Deflate codes at most 258 bytes in two bits, so image data inflates to at
// most 1032 times its size. A header claiming more rows than the file's data
// could hold belongs to a file that was cut or made up; refusing it up front
// keeps a few bytes from costing a page-sized allocation.
bool PlausibleSize(const PngHeader& h, ByteView data) {
    constexpr uint64_t kMostInflated = 1032;
    uint64_t row = (uint64_t{h.width} * h.channels * h.depth + 7) / 8 + 1;  // + filter byte
    return row * h.height <= CompressedSize(data) * kMostInflated;
}

}  // namespace

bool ReadPng(ByteView data, const LoadRequest& request, Loaded& out) {
    if (data.size < 8 || png_sig_cmp(data.data, 0, 8) != 0 || !HasEndChunk(data)) return false;
    PngReadHandles h;
    h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    if (!h.png) return false;
    h.info = png_create_info_struct(h.png);
    if (!h.info) return false;
    MemoryInput in{data};
    png_set_read_fn(h.png, &in, ReadCallback);
    png_set_crc_action(h.png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
    png_set_user_limits(h.png, kMaxImageSide, kMaxImageSide);
    PngHeader header;
    if (!ReadHeader(h.png, h.info, header)) return false;
    if (!AcceptableSize(header.width, header.height, 24) || !PlausibleSize(header, data))
        return false;
    out.info = JzImageInfo{header.width, header.height, header.stored, 0, JZ_ORIGIN_TOP};
    if (request.info_only) return true;
    ImagePtr image = CreateImage(header.width, header.height, header.stored);
    if (!image) return false;
    JzImageInfo info = InfoOf(image.get());
    if (png_get_rowbytes(h.png, h.info) > info.stride) return false;
    std::vector<png_bytep> rows(info.height);
    for (uint32_t y = 0; y < info.height; ++y) rows[y] = RowOf(image.get(), info, y);
    if (!ReadRows(h.png, rows.data())) return false;
    ApplyResolution(image.get(), header.xdpi, header.ydpi);
    out.info.stride = info.stride;
    out.image = std::move(image);
    return true;
}

bool EncodePng(JzImage image, Bytes& out) {
    PngWriteHandles h;
    h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    if (!h.png) return false;
    h.info = png_create_info_struct(h.png);
    if (!h.info) return false;
    out.clear();
    MemoryOutput sink{&out};
    png_set_write_fn(h.png, &sink, WriteCallback, Flush);
    JzImageInfo info = InfoOf(image);
    std::vector<png_bytep> rows(info.height);
    for (uint32_t y = 0; y < info.height; ++y) rows[y] = RowOf(image, info, y);
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(image, &xdpi, &ydpi);
    return WriteAll(h.png, h.info, info, rows.data(), xdpi, ydpi) && !sink.failed;
}

}  // namespace jzimgfmt
