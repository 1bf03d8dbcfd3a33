// JzImgFmt_SaveImage and JzImgFmt_SaveJpegImageToBuffer: single images, one
// table entry per format. TIFF, PDF and OFD files are one-page documents made
// by the multi-page writers.
#include <algorithm>
#include <string>

#include "codecs.h"
#include "file_io.h"
#include "page_writer.h"

using namespace jzimgfmt;

namespace {

using Saver = bool (*)(JzImage image, const JzSaveOptions& options, const char* path);

// The && short-circuits, so a failed encode never creates or touches the file at path.
bool SaveEncoded(bool encoded, const Bytes& bytes, const char* path) {
    return encoded && WriteWholeFile(path, ByteView{bytes.data(), bytes.size()});
}

bool SaveJpeg(JzImage image, const JzSaveOptions& options, const char* path) {
    JpegBytes jpeg;
    return EncodeJpeg(image, options.jpeg_quality, jpeg) && WriteWholeFile(path, jpeg.View());
}

bool SaveBmp(JzImage image, const JzSaveOptions&, const char* path) {
    OutputFile file;
    return file.Open(path) && WriteBmp(image, file) && file.Commit();
}

bool SavePng(JzImage image, const JzSaveOptions&, const char* path) {
    Bytes bytes;
    return SaveEncoded(EncodePng(image, bytes), bytes, path);
}

// Each TIFF, PDF or OFD save is a one-page document. A null writer (the open failed) returns
// false, and Finish runs only after AddPage succeeds.
template <std::unique_ptr<PageWriter> (*Open)(const char*)>
bool SaveDocument(JzImage image, const JzSaveOptions& options, const char* path) {
    std::unique_ptr<PageWriter> writer = Open(path);
    return writer && writer->AddPage(image, options) && writer->Finish();
}

// Indexed directly by the format code, so entry order must follow the JZ_FMT_ values from
// JZ_FMT_JPG to JZ_FMT_OFD. Slot 0 is JZ_FMT_UNKNOWN, which JzImgFmt_SaveImage rejects before
// indexing.
constexpr Saver kSavers[] = {nullptr,
                             SaveJpeg,
                             SaveBmp,
                             SavePng,
                             SaveDocument<OpenTiffPageWriter>,
                             SaveDocument<OpenPdfPageWriter>,
                             SaveDocument<OpenOfdPageWriter>};

int FormatOfExtension(const char* path) {
    struct Entry {
        const char* ext;
        int format;
    };
    static constexpr Entry kExtensions[] = {
        {"jpg", JZ_FMT_JPG}, {"jpeg", JZ_FMT_JPG}, {"jpe", JZ_FMT_JPG}, {"bmp", JZ_FMT_BMP},
        {"dib", JZ_FMT_BMP}, {"png", JZ_FMT_PNG},  {"tif", JZ_FMT_TIF}, {"tiff", JZ_FMT_TIF},
        {"pdf", JZ_FMT_PDF}, {"ofd", JZ_FMT_OFD}};
    // Matching is an exact string comparison against this table. Any extension not listed gives
    // JZ_FMT_UNKNOWN, and the save then fails.
    std::string ext = ExtensionOf(path);
    for (const Entry& e : kExtensions)
        if (ext == e.ext) return e.format;
    return JZ_FMT_UNKNOWN;
}

}  // namespace

namespace jzimgfmt {

JzSaveOptions ResolveOptions(const JzSaveOptions* options) {
    // Null options mean JPEG quality 80, TIFF compression 0 and TIFF JPEG quality 80. The TIFF
    // writer reads compression 0 as G4 for 1-bit pages and LZW otherwise. Given qualities are
    // clamped, so 150 becomes 100 and -5 becomes 0.
    if (!options) return JzSaveOptions{80, 0, 80};
    return JzSaveOptions{std::clamp(options->jpeg_quality, 0, 100), options->tiff_compression,
                         std::clamp(options->tiff_jpeg_quality, 0, 100)};
}

int FormatForPath(const char* path, int format) {
    // An explicit format beats the extension: "scan.png" saved with JZ_FMT_JPG is written as JPEG.
    return format == JZ_FMT_UNKNOWN ? FormatOfExtension(path) : format;
}

}  // namespace jzimgfmt

extern "C" {

int JzImgFmt_SaveImage(JzImage image, int format, const JzSaveOptions* options, const char* path) {
    if (!image || !path || !*path) return -1;
    format = FormatForPath(path, format);
    // This range check is what keeps the kSavers index in bounds.
    if (format <= JZ_FMT_UNKNOWN || format > JZ_FMT_OFD) return -1;
    // Exceptions from encoders or allocation become -1, so none crosses the C boundary.
    try {
        return kSavers[format](image, ResolveOptions(options), path) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int JzImgFmt_SaveJpegImageToBuffer(JzImage image, const JzSaveOptions* options, JzBuffer* out) {
    if (!out) return -1;
    *out = nullptr;
    if (!image) return -1;
    try {
        JpegBytes jpeg;
        if (!EncodeJpeg(image, ResolveOptions(options).jpeg_quality, jpeg)) return -1;
        // Any non-zero result from JzBase_CreateBuffer is reported as -1.
        return JzBase_CreateBuffer(jpeg.data.get(), jpeg.size, out) == 0 ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
