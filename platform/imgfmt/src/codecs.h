// The per-format readers and single-image encoders, and the table that ties
// format codes to them.
#pragma once

#include "image_handle.h"

namespace jzimgfmt {

// What a reader gives back: always the info record; with info_only false also
// the image, in the type the file holds (or want_type when the reader can
// produce it directly, which saves a conversion), origin 1.
struct Loaded {
    JzImageInfo info{};
    ImagePtr image;
};

struct LoadRequest {
    bool info_only = false;
    uint32_t want_type = JZ_IMAGE_KEEP;
    // Non-zero: the JPEG reader may decode at a reduced scale that still
    // covers this size (the image is then smaller than the info record says).
    uint32_t cover_width = 0;
    uint32_t cover_height = 0;
};

using Reader = bool (*)(ByteView data, const LoadRequest& request, Loaded& out);

bool ReadJpeg(ByteView data, const LoadRequest& request, Loaded& out);
bool ReadBmp(ByteView data, const LoadRequest& request, Loaded& out);
bool ReadPng(ByteView data, const LoadRequest& request, Loaded& out);
bool ReadTiff(ByteView data, const LoadRequest& request, Loaded& out);
bool ReadPdf(ByteView data, const LoadRequest& request, Loaded& out);
bool ReadOfd(ByteView data, const LoadRequest& request, Loaded& out);

// Format code (1..6) of the bytes, 0 when no reader takes them.
int DetectFormat(ByteView data);
// Whether a file starting with these bytes (its first KiB) can be of a
// format DetectFormat knows.
bool MayBeKnownFormat(ByteView head);
// The reader for a format code, null for 0 and unknown codes.
Reader ReaderFor(int format);
// Detects and reads in one step (used for images embedded in documents).
bool ReadAny(ByteView data, const LoadRequest& request, Loaded& out);

// JPEG data left in TurboJPEG's own buffer: a page can code to megabytes,
// and writers and savers only need to read it once.
struct TjFree {
    void operator()(unsigned char* data) const;
};
struct JpegBytes {
    std::unique_ptr<unsigned char[], TjFree> data;
    size_t size = 0;
    ByteView View() const { return ByteView{data.get(), size}; }
};

// Encoders of a whole image into memory. 1-bit images become grey in JPEG.
bool EncodeJpeg(JzImage image, int quality, JpegBytes& out);
bool EncodePng(JzImage image, Bytes& out);

class OutputFile;
// The image as a BMP file, written row block by row block.
bool WriteBmp(JzImage image, OutputFile& file);

// Default and clamped save settings; TIFF compression 0 means the default.
JzSaveOptions ResolveOptions(const JzSaveOptions* options);
// format, or when it is 0 the format the path's extension names (0 if none).
int FormatForPath(const char* path, int format);

}  // namespace jzimgfmt
