// JzImgFmt_GetImgFmtType and JzImgFmt_LoadImage.
#include <new>

#include "codecs.h"
#include "file_io.h"

using namespace jzimgfmt;

namespace {

// Every failure, including running out of memory, is a result code.
template <typename F>
int Guarded(F&& body) {
    // These functions are called from the C entry points, so any exception, including running out
    // of memory, becomes -1.
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

int Load(const char* path, int format, JzImageInfo* info, uint32_t type, uint32_t origin,
         JzImage* image, uint32_t cover_width, uint32_t cover_height) {
    // The output image is nulled before any check, so every failure leaves it null.
    if (image) *image = nullptr;
    // A null image asks for the header information only, which then must have somewhere to go.
    if (!info && !image) return -1;
    // Type and origin are checked before the file is opened.
    if (type != JZ_IMAGE_KEEP && type != JZ_IMAGE_BW && type != JZ_IMAGE_GRAY &&
        type != JZ_IMAGE_RGB)
        return -1;
    if (origin != JZ_ORIGIN_KEEP && origin != JZ_ORIGIN_TOP && origin != JZ_ORIGIN_BOTTOM)
        return -1;
    return Guarded([&] {
        InputFile file;
        if (!file.Open(path, MayBeKnownFormat)) return -1;
        ByteView data = file.View();
        int found = DetectFormat(data);
        // The format is taken from the file's bytes. A nonzero format argument only restricts
        // which file is accepted.
        if (found == JZ_FMT_UNKNOWN || (format != JZ_FMT_UNKNOWN && format != found)) return -1;
        Loaded loaded;
        // info_only is set whenever no image is wanted, so the reader stops after the header.
        LoadRequest request{image == nullptr, type};
        // Only a JPEG file's own reader scales; documents load their pages whole.
        if (found == JZ_FMT_JPG) {
            request.cover_width = cover_width;
            request.cover_height = cover_height;
        }
        if (!ReaderFor(found)(data, request, loaded)) return -1;
        if (!image) {
            *info = loaded.info;
            return 0;
        }
        // ConvertImage returns the decoded image unchanged when it already has the asked type and
        // a top origin.
        ImagePtr result = ConvertImage(std::move(loaded.image), type, origin);
        if (!result) return -1;
        // The reported info describes the converted image, not the file's header.
        if (info) JzBase_GetImageInfo(result.get(), info);
        *image = result.release();
        return 0;
    });
}

}  // namespace

extern "C" {

int JzImgFmt_GetImgFmtType(const char* path, int* code) {
    if (!code) return -1;
    *code = JZ_FMT_UNKNOWN;
    return Guarded([&] {
        InputFile file;
        // An unreadable file is not an error here: the call returns 0 with the code left unknown.
        if (!file.Open(path, MayBeKnownFormat)) return 0;
        ByteView data = file.View();
        int format = DetectFormat(data);
        // A file counts only when its reader accepts its header and it is
        // not cut short.
        Loaded probe;
        Reader reader = ReaderFor(format);
        // A format with no reader keeps the code unknown. The probe decodes headers only.
        if (reader && reader(data, LoadRequest{true, JZ_IMAGE_KEEP}, probe)) *code = format;
        return 0;
    });
}

int JzImgFmt_LoadImage(const char* path, int format, JzImageInfo* info, uint32_t type,
                       uint32_t origin, JzImage* image) {
    return Load(path, format, info, type, origin, image, 0, 0);
}

int JzImgFmt_LoadImageCovering(const char* path, int format, uint32_t cover_width,
                               uint32_t cover_height, uint32_t type, uint32_t origin,
                               JzImage* image) {
    // Zero cover sizes would disable scaling, so this entry point demands both sizes and an output
    // image.
    if (!image || cover_width == 0 || cover_height == 0) return -1;
    return Load(path, format, nullptr, type, origin, image, cover_width, cover_height);
}

}  // extern "C"
