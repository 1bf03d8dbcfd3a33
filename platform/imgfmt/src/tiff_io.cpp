/*
 * Opens libtiff handles either on a file descriptor or on a byte buffer, and writes images into
 * them as TIFF pages. On these handles libtiff's messages are counted instead of printed. A memory
 * handle works through the Mem* callbacks, which share one caller-owned TiffMemory: each read,
 * write or seek moves its pos, and reported errors add to its errors count for the handle's whole
 * life. WriteTiffPage sets every tag first, then encodes strips, then closes the directory.
 * EncodeG4 writes a one-page G4 TIFF into memory, reopens those bytes for reading and extracts the
 * single raw strip.
 */
#include "tiff_io.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace jzimgfmt {
namespace {

// Returning 1 marks the message as handled, so libtiff does not pass it on to its global handler.
// Descriptor handles have a null counter, so their messages are simply dropped.
int CountError(TIFF*, void* counter, const char*, const char*, va_list) {
    if (counter) ++*static_cast<int*>(counter);
    return 1;
}

// libtiff reads a tag cut off by the end of the file as a warning and drops
// the tag; for us that file is damaged.
int CountIoWarning(TIFF*, void* counter, const char*, const char* format, va_list args) {
    // Messages longer than 511 characters are cut before the "IO error" search.
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    if (counter && std::strstr(message, "IO error")) ++*static_cast<int*>(counter);
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

std::unique_ptr<TIFFOpenOptions, OptionsDeleter> QuietOptions(int* errors = nullptr) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CountError, errors);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), CountIoWarning, errors);
        // Caps any single libtiff allocation for the handle at 1 GiB.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{1} << 30);
    }
    return options;
}

TiffMemory& Mem(thandle_t h) { return *static_cast<TiffMemory*>(h); }

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    TiffMemory& m = Mem(h);
    // A read at or past the end returns 0 bytes. pos can lie beyond size after a seek.
    if (!m.read || size < 0 || m.pos >= m.size) return 0;
    uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), m.size - m.pos);
    std::memcpy(buf, m.read + m.pos, n);
    m.pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
    TiffMemory& m = Mem(h);
    if (!m.write || size < 0) return -1;
    uint64_t end = m.pos + static_cast<uint64_t>(size);
    try {
        // The buffer grows to cover the write's end. A failed allocation becomes -1, which libtiff
        // sees as a failed write.
        if (end > m.write->size()) m.write->resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(m.write->data() + m.pos, buf, static_cast<size_t>(size));
    m.pos = end;
    // size follows the buffer, so SEEK_END and MemSize see what was written.
    m.size = m.write->size();
    return size;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    TiffMemory& m = Mem(h);
    // Any whence other than SEEK_CUR or SEEK_END is taken as SEEK_SET.
    uint64_t base = whence == SEEK_CUR ? m.pos : whence == SEEK_END ? m.size : 0;
    m.pos = base + off;
    return m.pos;
}

// Closing does nothing because the bytes belong to the caller's TiffMemory. MemMap returning 0
// means no mapping, so libtiff reads through MemRead.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return Mem(h).size; }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// Rows per strip giving strips of about 64 KiB; JPEG needs a multiple of 16.
uint32_t RowsPerStrip(uint32_t row_bytes, uint32_t height, bool jpeg) {
    // For example, an RGB width of 1000 gives 3000-byte rows and 65536 / 3000 = 21 rows. With JPEG
    // that rounds down to 16. A very wide row can give 0, which JPEG raises back to 16. The result
    // never exceeds the height.
    uint32_t rows = std::max<uint32_t>(1, 65536 / std::max<uint32_t>(row_bytes, 1));
    if (jpeg) rows = std::max<uint32_t>(16, rows / 16 * 16);
    return std::min(rows, height);
}

}  // namespace

TiffPtr OpenTiffDescriptor(int fd, const char* name, const char* mode) {
    if (fd < 0) return nullptr;
    auto options = QuietOptions();
    TiffPtr tif(TIFFFdOpenExt(fd, name, mode, options.get()));
    // When the open fails the descriptor is closed here, so the caller never owns it after the
    // call.
    if (!tif) ::close(fd);
    return tif;
}

TiffPtr OpenTiffMemory(TiffMemory& memory, const char* mode) {
    auto options = QuietOptions(&memory.errors);
    return TiffPtr(TIFFClientOpenExt("memory", mode, &memory, MemRead, MemWrite, MemSeek, MemClose,
                                     MemSize, MemMap, MemUnmap, options.get()));
}

bool WriteTiffPage(TIFF* tif, JzImage image, int compression, int jpeg_quality) {
    JzImageInfo info = InfoOf(image);
    bool bw = info.type == JZ_IMAGE_BW;
    bool rgb = info.type == JZ_IMAGE_RGB;
    bool jpeg = compression == COMPRESSION_JPEG;
    // A 1-bit row packs 8 pixels per byte, so a width of 10 needs 2 bytes.
    uint32_t row_bytes = bw ? (info.width + 7) / 8 : info.width * (rgb ? 3 : 1);
    // G4 pages go in one strip, which is also what a PDF needs from EncodeG4.
    uint32_t rows = compression == COMPRESSION_CCITTFAX4
                        ? info.height
                        : RowsPerStrip(row_bytes, info.height, jpeg);
    uint32_t xdpi = 0, ydpi = 0;
    // xdpi and ydpi are written as 0 if the call leaves them untouched.
    JzBase_GetImageResolution(image, &xdpi, &ydpi);

    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, info.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, info.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bw ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(xdpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(ydpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // The codec-specific tags below, such as JPEG quality, exist only once the compression is set.
    // Compression fails when libtiff lacks that codec.
    if (TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) != 1) return false;
    // Our 1-bit pixels are black when set, which is MinIsWhite.
    uint16_t photometric = bw    ? PHOTOMETRIC_MINISWHITE
                           : rgb ? (jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB)
                                 : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    if (jpeg) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp(jpeg_quality, 1, 100));
        // This lets libtiff take RGB rows and do the YCbCr conversion itself.
        if (rgb) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (compression == COMPRESSION_LZW && !bw)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);

    Bytes strip;
    try {
        // One strip buffer is reused for every strip. The last strip may be shorter.
        strip.resize(size_t{row_bytes} * rows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // For example, a height of 100 with 16 rows per strip gives strips 0 to 6, and the last one
    // holds 4 rows.
    for (uint32_t top = 0, index = 0; top < info.height; top += rows, ++index) {
        uint32_t n = std::min(rows, info.height - top);
        for (uint32_t y = 0; y < n; ++y)
            std::memcpy(strip.data() + size_t{y} * row_bytes, RowOf(image, info, top + y),
                        row_bytes);
        if (TIFFWriteEncodedStrip(tif, index, strip.data(), tmsize_t{row_bytes} * n) < 0)
            return false;
    }
    // Writing the directory ends this page, so a later call on the same handle adds the next page.
    return TIFFWriteDirectory(tif) == 1;
}

bool EncodeG4(JzImage image, Bytes& out) {
    Bytes file;
    {
        TiffMemory memory{nullptr, &file};
        TiffPtr tif = OpenTiffMemory(memory, "w");
        if (!tif || !WriteTiffPage(tif.get(), image, COMPRESSION_CCITTFAX4, 0)) return false;
    }
    TiffMemory memory{file.data(), nullptr, file.size()};
    TiffPtr tif = OpenTiffMemory(memory, "r");
    if (!tif || TIFFNumberOfStrips(tif.get()) != 1) return false;
    uint64_t size = TIFFGetStrileByteCount(tif.get(), 0);
    // The byte count comes from the file itself, so it is checked against the buffer size before
    // resizing and reading.
    if (size == 0 || size > file.size()) return false;
    out.resize(size);
    return TIFFReadRawStrip(tif.get(), 0, out.data(), static_cast<tmsize_t>(size)) ==
           static_cast<tmsize_t>(size);
}

}  // namespace jzimgfmt
