// libtiff handles opened on files or on memory, with errors kept quiet: every
// libtiff failure already comes back as a result we check, so its messages
// need not reach stderr.
#pragma once

#include <tiffio.h>

#include "image_handle.h"

namespace jzimgfmt {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Bytes read or written by a memory-backed TIFF; it must outlive the handle.
struct TiffMemory {
    const uint8_t* read = nullptr;
    Bytes* write = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    // Errors libtiff reported; some (a directory entry past the end of a cut
    // file) are reported but not returned as failures.
    int errors = 0;
};

// Takes the descriptor: it is closed with the handle, or at once when
// libtiff refuses it. name only appears in libtiff's messages.
TiffPtr OpenTiffDescriptor(int fd, const char* name, const char* mode);
// mode "r" reads memory.read; "w" writes into *memory.write.
TiffPtr OpenTiffMemory(TiffMemory& memory, const char* mode);

// Writes image as the next directory (page). compression is a TIFF
// Compression value already fitted to the image (CCITT G4 only for 1-bit).
bool WriteTiffPage(TIFF* tif, JzImage image, int compression, int jpeg_quality);

// CCITT G4 (T.6) data of a 1-bit image, as a PDF CCITTFaxDecode filter with
// K -1 takes it.
bool EncodeG4(JzImage image, Bytes& out);

}  // namespace jzimgfmt
