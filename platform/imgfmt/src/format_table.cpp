// Format recognition by content and the table from format codes to readers.
#include <zip.h>

#include <cstring>

#include "codecs.h"

namespace jzimgfmt {
namespace {

bool StartsWith(ByteView d, const char* magic, size_t n) {
    return d.size >= n && std::memcmp(d.data, magic, n) == 0;
}

bool IsOfdPackage(ByteView d) {
    if (!StartsWith(d, "PK\x03\x04", 4)) return false;
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source is created with freep 0, so libzip never frees d.data.
    zip_source_t* source = zip_source_buffer_create(d.data, d.size, 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    // When opening fails the source is freed here; on success zip_discard frees it together with
    // the archive.
    if (!zip) {
        zip_source_free(source);
        return false;
    }
    // A zip file counts as OFD only when it has an entry named OFD.xml.
    bool found = zip_name_locate(zip, "OFD.xml", 0) >= 0;
    zip_discard(zip);
    return found;
}

bool HasPdfHeader(ByteView d) {
    // The PDF header may appear anywhere in the first 1024 bytes, not only at offset 0.
    size_t n = d.size < 1024 ? d.size : 1024;
    for (size_t i = 0; i + 5 <= n; ++i)
        if (std::memcmp(d.data + i, "%PDF-", 5) == 0) return true;
    return false;
}

// Indexed by format code: entry 0 is null and entries 1..6 match the JZ_FMT_ values.
constexpr Reader kReaders[] = {nullptr, ReadJpeg, ReadBmp, ReadPng, ReadTiff, ReadPdf, ReadOfd};

// The format a file's first bytes name; a zip file may be an OFD package.
int FormatOfHead(ByteView d) {
    if (StartsWith(d, "\xFF\xD8\xFF", 3)) return JZ_FMT_JPG;
    if (StartsWith(d, "\x89PNG\r\n\x1A\n", 8)) return JZ_FMT_PNG;
    if (StartsWith(d, "II*\0", 4) || StartsWith(d, "MM\0*", 4) || StartsWith(d, "II+\0", 4) ||
        StartsWith(d, "MM\0+", 4))
        return JZ_FMT_TIF;
    // 26 bytes is the minimum ReadBmp accepts, so shorter "BM" files are not claimed.
    if (StartsWith(d, "BM", 2) && d.size >= 26) return JZ_FMT_BMP;
    if (HasPdfHeader(d)) return JZ_FMT_PDF;
    // Any zip file is taken as OFD at this stage; DetectFormat then opens it to confirm.
    if (StartsWith(d, "PK\x03\x04", 4)) return JZ_FMT_OFD;
    return JZ_FMT_UNKNOWN;
}

}  // namespace

int DetectFormat(ByteView d) {
    int format = FormatOfHead(d);
    return format == JZ_FMT_OFD && !IsOfdPackage(d) ? JZ_FMT_UNKNOWN : format;
}

// Only the head is available here, so every zip file passes without the OFD.xml check.
bool MayBeKnownFormat(ByteView head) { return FormatOfHead(head) != JZ_FMT_UNKNOWN; }

Reader ReaderFor(int format) {
    // Codes outside 1..6 return null before the table is indexed.
    if (format <= JZ_FMT_UNKNOWN || format > JZ_FMT_OFD) return nullptr;
    return kReaders[format];
}

bool ReadAny(ByteView data, const LoadRequest& request, Loaded& out) {
    Reader reader = ReaderFor(DetectFormat(data));
    return reader && reader(data, request, out);
}

}  // namespace jzimgfmt
