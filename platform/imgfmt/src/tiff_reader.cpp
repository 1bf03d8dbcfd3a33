// The first page of a TIFF. Bilevel, 8-bit grey and 8-bit RGB strips (the
// layouts scanners and our writer produce) are decoded strip by strip;
// everything else goes through libtiff's RGBA reader.
#include <cmath>
#include <cstring>

#include "codecs.h"
#include "tiff_io.h"

namespace jzimgfmt {
namespace {

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t stored = 0;
    bool direct = false;  // strips decode straight into our layout
    bool invert = false;  // stored values are the opposite of ours
};

bool ReadLayout(TIFF* tif, Layout& l) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) return false;
    bool grey_kind =
        l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK;
    bool plain = !TIFFIsTiled(tif) && (l.planar == PLANARCONFIG_CONTIG || l.samples == 1);
    if (grey_kind && l.samples == 1 && l.bits == 1) {
        l.stored = JZ_IMAGE_BW;
        l.invert = l.photometric == PHOTOMETRIC_MINISBLACK;
    } else if (grey_kind && l.samples == 1) {
        l.stored = JZ_IMAGE_GRAY;
        l.invert = l.photometric == PHOTOMETRIC_MINISWHITE;
    } else {
        l.stored = JZ_IMAGE_RGB;
    }
    if (l.stored == JZ_IMAGE_RGB && l.photometric == PHOTOMETRIC_YCBCR &&
        l.compression == COMPRESSION_JPEG) {
        // libjpeg converts to RGB for us.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }
    l.direct = plain && ((l.stored != JZ_IMAGE_RGB && (l.bits == 1 || l.bits == 8)) ||
                         (l.photometric == PHOTOMETRIC_RGB && l.samples == 3 && l.bits == 8));
    return l.width > 0 && l.height > 0;
}

// Every strip or tile must lie inside the file: a cut-off file is damaged
// even where libtiff would fill in the missing part. *coded receives their
// total size.
bool StripsInside(TIFF* tif, uint64_t file_size, uint64_t* coded) {
    uint32_t count = TIFFNumberOfStrips(tif);
    if (TIFFIsTiled(tif)) count = TIFFNumberOfTiles(tif);
    *coded = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t offset = TIFFGetStrileOffset(tif, i);
        uint64_t size = TIFFGetStrileByteCount(tif, i);
        if (offset > file_size || size > file_size - offset) return false;
        *coded += size;
    }
    return count > 0;
}

// Whether coded bytes of the layout's compression can hold its pixels. Each
// codec with a floor on its output has one: none stores every byte, PackBits
// codes at most 128 bytes in 2, Deflate 258 bytes in 2 bits, LZW at most 4096
// bytes per code of 9 bits or more, Huffman JPEG spends a bit on every 8x8
// block (at most 192 bytes of RGB), CCITT a bit on every row. Other codecs
// are bounded by the size limit alone.
bool PlausibleSize(const Layout& l, uint64_t coded) {
    uint64_t row = (uint64_t{l.width} * l.samples * l.bits + 7) / 8;
    uint64_t most = 0;
    switch (l.compression) {
        case COMPRESSION_NONE:
            most = coded;
            break;
        case COMPRESSION_PACKBITS:
            most = coded * 64;
            break;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            most = coded * 1032;
            break;
        case COMPRESSION_LZW:
            most = coded * 4096 * 8 / 9;
            break;
        case COMPRESSION_JPEG:
            most = coded * 8 * 192;
            break;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            most = coded * 8 * row;
            break;
        default:
            return true;
    }
    return row * l.height <= most;
}

void Resolution(TIFF* tif, double& xdpi, double& ydpi) {
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    xdpi = ydpi = 0;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
        return;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    double scale = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1.0 : 0.0;
    xdpi = x * scale;
    ydpi = y * scale;
}

bool ReadStrips(TIFF* tif, const Layout& l, JzImage image) {
    JzImageInfo info = InfoOf(image);
    tmsize_t row_bytes = TIFFScanlineSize(tif);
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    if (rows == 0 || rows > l.height) rows = l.height;
    uint32_t ours =
        l.stored == JZ_IMAGE_BW ? (l.width + 7) / 8 : l.width * (l.stored == JZ_IMAGE_RGB ? 3 : 1);
    if (row_bytes < static_cast<tmsize_t>(ours)) return false;
    Bytes strip;
    try {
        strip.resize(static_cast<size_t>(row_bytes) * rows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t top = 0, index = 0; top < l.height; top += rows, ++index) {
        uint32_t n = std::min(rows, l.height - top);
        tmsize_t want = row_bytes * n;
        if (TIFFReadEncodedStrip(tif, index, strip.data(), want) < want) return false;
        for (uint32_t y = 0; y < n; ++y) {
            uint8_t* dst = RowOf(image, info, top + y);
            const uint8_t* src = strip.data() + static_cast<size_t>(row_bytes) * y;
            if (l.invert) {
                for (uint32_t i = 0; i < ours; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
            } else {
                std::memcpy(dst, src, ours);
            }
        }
    }
    return true;
}

bool ReadRgba(TIFF* tif, const Layout& l, JzImage image) {
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) return false;
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t{l.width} * l.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.data(), ORIENTATION_TOPLEFT, 1))
        return false;
    JzImageInfo info = InfoOf(image);
    for (uint32_t y = 0; y < l.height; ++y) {
        uint8_t* dst = RowOf(image, info, y);
        const uint32_t* src = raster.data() + size_t{y} * l.width;
        for (uint32_t x = 0; x < l.width; ++x) {
            dst[x * 3] = static_cast<uint8_t>(TIFFGetR(src[x]));
            dst[x * 3 + 1] = static_cast<uint8_t>(TIFFGetG(src[x]));
            dst[x * 3 + 2] = static_cast<uint8_t>(TIFFGetB(src[x]));
        }
    }
    return true;
}

}  // namespace

bool ReadTiff(ByteView data, const LoadRequest& request, Loaded& out) {
    TiffMemory memory{data.data, nullptr, data.size};
    TiffPtr tif = OpenTiffMemory(memory, "rm");
    if (!tif) return false;
    Layout l;
    uint64_t coded = 0;
    if (memory.errors || !ReadLayout(tif.get(), l) || !StripsInside(tif.get(), data.size, &coded) ||
        !PlausibleSize(l, coded))
        return false;
    // The direct path keeps one strip besides the image, the RGBA path a
    // 32-bit raster of the whole page.
    if (!AcceptableSize(l.width, l.height, l.direct ? 32 : 24 + 32)) return false;
    // The RGBA path always gives colour.
    if (!l.direct) l.stored = JZ_IMAGE_RGB;
    out.info = JzImageInfo{l.width, l.height, l.stored, 0, JZ_ORIGIN_TOP};
    if (request.info_only) return true;
    ImagePtr image = CreateImage(l.width, l.height, l.stored);
    if (!image) return false;
    if (!(l.direct ? ReadStrips(tif.get(), l, image.get()) : ReadRgba(tif.get(), l, image.get())))
        return false;
    if (memory.errors) return false;
    double xdpi, ydpi;
    Resolution(tif.get(), xdpi, ydpi);
    ApplyResolution(image.get(), xdpi, ydpi);
    out.info.stride = InfoOf(image.get()).stride;
    out.image = std::move(image);
    return true;
}

}  // namespace jzimgfmt
