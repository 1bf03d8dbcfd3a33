// The JzImageWriter handle and the writer entry points of all three families.
#include "codecs.h"
#include "page_writer.h"

using namespace jzimgfmt;

// This is the object behind an opaque JzImageWriter. It owns the format's page writer, and only
// Close deletes it.
struct JzImageWriterObj {
    std::unique_ptr<PageWriter> pages;
};

namespace {

// Well-formed UTF-8 of at most four bytes per character, no overlong forms.
bool ValidUtf8(const char* text) {
    auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char c = *p;
        // The lead byte gives the count of continuation bytes: 110xxxxx gives 1, 1110xxxx gives 2
        // and 11110xxx gives 3. A stray continuation byte or a byte of F8 or above gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // C0 and C1 could only encode values below 0x80, which is an overlong form.
        if (extra < 0 || (extra == 1 && c < 0xC2)) return false;
        // The mask keeps the lead byte's payload bits. For example, 0xE4 & 0x1F = 0x04.
        uint32_t code = c & (0x7F >> extra);
        for (int i = 1; i <= extra; ++i) {
            // The terminating zero fails this test, so a sequence cut short by the end of the
            // string stops here instead of reading past it.
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // This rejects overlong three- and four-byte forms, values above U+10FFFF, and UTF-16
        // surrogate values.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

int Open(const char* path, int format, JzImageWriter* out) {
    // The caller's handle is nulled first, so every later failure leaves it null.
    if (!out) return -1;
    *out = nullptr;
    if (!path || !*path) return -1;
    try {
        std::unique_ptr<PageWriter> pages;
        // FormatForPath settles the format from the path and the given code. Only TIFF, PDF and
        // OFD get a page writer, and any other result fails.
        switch (FormatForPath(path, format)) {
            case JZ_FMT_TIF:
                pages = OpenTiffPageWriter(path);
                break;
            case JZ_FMT_PDF:
                pages = OpenPdfPageWriter(path);
                break;
            case JZ_FMT_OFD:
                pages = OpenOfdPageWriter(path);
                break;
            default:
                return -1;
        }
        if (!pages) return -1;
        *out = new JzImageWriterObj{std::move(pages)};
        return 0;
    } catch (...) {
        return -1;
    }
}

// kind 0 accepts any writer.
int Add(JzImageWriter writer, int kind, JzImage image, const JzSaveOptions* options) {
    // A nonzero kind must match the writer's format, so the PDF and OFD JPEG entry points refuse a
    // TIFF writer.
    if (!writer || !image || (kind && writer->pages->Kind() != kind)) return -1;
    try {
        return writer->pages->AddPage(image, ResolveOptions(options)) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int Close(JzImageWriter writer, int kind) {
    // When the kind does not match, the handle is not deleted and stays with the caller.
    if (!writer || (kind && writer->pages->Kind() != kind)) return -1;
    int rc = -1;
    try {
        rc = writer->pages->Finish() ? 0 : -1;
    } catch (...) {
        rc = -1;
    }
    // The handle is freed whether Finish succeeds, fails or throws, so it must not be used after
    // this call.
    delete writer;
    return rc;
}

}  // namespace

extern "C" {

int JzImgFmt_OpenImageWriter(const char* path, int format, JzImageWriter* out) {
    // Only the generic entry point checks the code. The family entry points pass their own format.
    if (format != JZ_FMT_UNKNOWN && format != JZ_FMT_TIF && format != JZ_FMT_PDF &&
        format != JZ_FMT_OFD)
        return -1;
    return Open(path, format, out);
}
int JzImgFmt_SaveImageToWriter(JzImageWriter writer, JzImage image, const JzSaveOptions* options) {
    return Add(writer, 0, image, options);
}
int JzImgFmt_CloseImageWriter(JzImageWriter writer) { return Close(writer, 0); }

int JzImgFmt_OpenPdfImageWriter(const char* path, JzImageWriter* out) {
    return Open(path, JZ_FMT_PDF, out);
}
int JzImgFmt_SaveJpegImageToPdfImageWriter(JzImageWriter writer, JzImage image,
                                           const JzSaveOptions* options) {
    return Add(writer, JZ_FMT_PDF, image, options);
}
int JzImgFmt_ClosePdfImageWriter(JzImageWriter writer) { return Close(writer, JZ_FMT_PDF); }

int JzImgFmt_OpenOfdImageWriter(const char* path, JzImageWriter* out) {
    return Open(path, JZ_FMT_OFD, out);
}
int JzImgFmt_SaveJpegImageToOfdImageWriter(JzImageWriter writer, JzImage image,
                                           const JzSaveOptions* options) {
    return Add(writer, JZ_FMT_OFD, image, options);
}
int JzImgFmt_CloseOfdImageWriter(JzImageWriter writer) { return Close(writer, JZ_FMT_OFD); }

int JzImgFmt_SaveImageWithTextToOfdImageWriter(JzImageWriter writer, JzImage image,
                                               const JzSaveOptions* options,
                                               const JzPageText* texts, size_t count) {
    JzImageInfo info{};
    // Only an OFD writer can take text. The image's size is needed to check each text box.
    if (!writer || writer->pages->Kind() != JZ_FMT_OFD || (count && !texts) ||
        JzBase_GetImageInfo(image, &info) != 0)
        return -1;
    try {
        std::vector<PageText> kept;
        for (size_t i = 0; i < count; ++i) {
            const JzPageText& t = texts[i];
            const JzRect& b = t.box;
            // Bad entries are skipped instead of failing the page. Each entry needs non-empty,
            // well-formed UTF-8 and a box of positive size inside the image; on a 1000-pixel-wide
            // page, right = 1000 is kept and 1001 is dropped. The casts are reached only after
            // left ≥ 0 and right > left, so right is positive.
            if (!t.text || !*t.text || !ValidUtf8(t.text) || b.left < 0 || b.top < 0 ||
                b.right <= b.left || b.bottom <= b.top ||
                static_cast<uint32_t>(b.right) > info.width ||
                static_cast<uint32_t>(b.bottom) > info.height)
                continue;
            kept.push_back(PageText{t.text, b});
        }
        return writer->pages->AddPageWithText(image, ResolveOptions(options), std::move(kept)) ? 0
                                                                                               : -1;
    } catch (...) {
        return -1;
    }
}

int JzImgFmt_OpenTiffWriter(const char* path, JzImageWriter* out) {
    return Open(path, JZ_FMT_TIF, out);
}
int JzImgFmt_SaveImageToTiffWriter(JzImageWriter writer, JzImage image,
                                   const JzSaveOptions* options) {
    return Add(writer, JZ_FMT_TIF, image, options);
}
int JzImgFmt_CloseTiffWriter(JzImageWriter writer) { return Close(writer, JZ_FMT_TIF); }

}  // extern "C"
