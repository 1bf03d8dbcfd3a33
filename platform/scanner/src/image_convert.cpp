// The conversion service of JZ_SCANNER_CONTROL_CONVERT_IMAGE: a bitmap file
// binarised and written as a CCITT G4 TIFF or a 1-bit BMP, in memory.
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "device_controls.h"
#include "driver_log.h"
#include "pix_ptr.h"

namespace vscanner {
namespace {

// The dst_compression value that selects a G4 TIFF; every other value gives a BMP.
constexpr int kCompressionG4 = 5;

}  // namespace

int ConvertImage(jz_scanner_convert_request* request) {
    // Only requests whose source is a file are served.
    if (!request || !request->path || request->src_is_file != 1)
        return JZ_SCANNER_ERR_INVALID_PARAMETER;
    // A zero path_length means the path ends at its terminator; otherwise exactly that many bytes
    // are used, so the path need not be terminated.
    std::string path(request->path, request->path_length
                                        ? request->path_length
                                        : std::char_traits<char>::length(request->path));
    PixPtr source(pixRead(path.c_str()));
    if (!source) {
        Log(3, "convert: '%s' is not a readable image", path.c_str());
        return JZ_SCANNER_ERR_IO;
    }
    // A 1-bit image is shared by reference instead of copied; any other depth is thresholded at
    // 128.
    PixPtr binary(pixGetDepth(source.get()) == 1 ? pixClone(source.get())
                                                 : pixConvertTo1(source.get(), 128));
    if (!binary) return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
    l_uint8* bytes = nullptr;
    size_t size = 0;
    bool failed = request->dst_compression == kCompressionG4
                      ? pixWriteMemTiff(&bytes, &size, binary.get(), IFF_TIFF_G4) != 0
                      : pixWriteMemBmp(&bytes, &size, binary.get()) != 0;
    if (failed || !bytes) return JZ_SCANNER_ERR_IO;
    // The buffer belongs to the caller from here; FreeConverted releases it with leptonica's
    // allocator. The size is narrowed to 32 bits.
    request->result = bytes;
    request->result_length = static_cast<uint32_t>(size);
    Log(1, "convert: '%s' to %zu bytes", path.c_str(), size);
    return JZ_SCANNER_OK;
}

int FreeConverted(void* result) {
    if (!result) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    lept_free(result);
    return JZ_SCANNER_OK;
}

}  // namespace vscanner
