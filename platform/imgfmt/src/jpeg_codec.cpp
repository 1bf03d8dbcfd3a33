// JPEG through the TurboJPEG API. One compressor and one decompressor per
// thread are kept, since creating them costs more than a small image.
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "codecs.h"

namespace jzimgfmt {
namespace {

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

tjhandle Compressor() {
    thread_local TjHandle handle(tjInitCompress());
    return handle.get();
}

tjhandle Decompressor() {
    thread_local TjHandle handle(tjInitDecompress());
    return handle.get();
}

// JFIF APP0 right after SOI: units at byte 13, densities at 14 and 16.
constexpr size_t kJfifUnits = 13;

void WriteJfifDensity(unsigned char* jpeg, size_t size, uint32_t xdpi, uint32_t ydpi) {
    if (size < 18 || std::memcmp(jpeg + 6, "JFIF\0", 5) != 0) return;
    xdpi = std::min<uint32_t>(xdpi, 65535);
    ydpi = std::min<uint32_t>(ydpi, 65535);
    jpeg[kJfifUnits] = 1;
    jpeg[14] = static_cast<uint8_t>(xdpi >> 8);
    jpeg[15] = static_cast<uint8_t>(xdpi);
    jpeg[16] = static_cast<uint8_t>(ydpi >> 8);
    jpeg[17] = static_cast<uint8_t>(ydpi);
}

// Density from the JFIF header when one leads the file.
void ReadJfifDensity(ByteView data, double& xdpi, double& ydpi) {
    xdpi = ydpi = 0;
    if (data.size < 18 || data.data[2] != 0xFF || data.data[3] != 0xE0 ||
        std::memcmp(data.data + 6, "JFIF\0", 5) != 0)
        return;
    double x = (data.data[14] << 8) | data.data[15];
    double y = (data.data[16] << 8) | data.data[17];
    if (data.data[kJfifUnits] == 1) {
        xdpi = x;
        ydpi = y;
    } else if (data.data[kJfifUnits] == 2) {
        xdpi = x * 2.54;
        ydpi = y * 2.54;
    }
}

// A file that ends early decodes with a warning and grey rows; that is a
// damaged file, whereas other warnings (stray bytes between markers) are not.
bool FatalDecode(tjhandle tj) {
    if (tjGetErrorCode(tj) == TJERR_FATAL) return true;
    return std::strstr(tjGetErrorStr2(tj), "Premature end") != nullptr;
}

// The end-of-image marker: FF is always escaped inside coded data, so FF D9
// near the end is the marker itself. Some producers append bytes after it.
bool HasEndMarker(ByteView data) {
    size_t from = data.size > 4096 ? data.size - 4096 : 0;
    for (size_t i = data.size; i-- > from + 1;)
        if (data.data[i] == 0xD9 && data.data[i - 1] == 0xFF) return true;
    return false;
}

// The frame header (SOFn): the coding process and the samples per pixel.
struct Frame {
    int marker = 0;  // C0..CF but C4, C8, CC; 0 when none is found
    // Samples of all components per pixel, in sixteenths (48 for 4:2:0
    // colour, 16 for grey).
    uint32_t samples_x16 = 0;
};

Frame FindFrame(ByteView data) {
    Frame frame;
    size_t at = 2;
    while (at + 4 <= data.size && data.data[at] == 0xFF) {
        int marker = data.data[at + 1];
        size_t length = (data.data[at + 2] << 8) | data.data[at + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            frame.marker = marker;
            size_t count = at + 9 < data.size ? data.data[at + 9] : 0;
            if (length < 8 + 3 * count || at + 10 + 3 * count > data.size) return frame;
            uint32_t hmax = 1, vmax = 1, sum = 0;
            for (size_t i = 0; i < count; ++i) {
                uint32_t h = data.data[at + 11 + 3 * i] >> 4, v = data.data[at + 11 + 3 * i] & 15;
                hmax = std::max(hmax, h);
                vmax = std::max(vmax, v);
                sum += h * v;
            }
            frame.samples_x16 = (16 * sum + hmax * vmax - 1) / (hmax * vmax);
            return frame;
        }
        at += 2 + length;
    }
    return frame;
}

// Whether the file can hold the size its header declares, checked before
// anything is allocated. A Huffman-coded JPEG, sequential or progressive,
// spends at least one bit on every 8x8 block of its largest component; a
// file far smaller than that is cut off or made up, and libjpeg would fill
// the whole declared size with grey before saying so. Arithmetic coding has
// no such floor and is bounded by the size limit alone. A progressive file
// also keeps every coefficient (two bytes per sample) while it is decoded,
// which counts against the limit.
bool PlausibleSize(ByteView data, int width, int height) {
    Frame frame = FindFrame(data);
    bool huffman = frame.marker >= 0xC0 && frame.marker <= 0xC2;
    bool progressive = frame.marker == 0xC2 || frame.marker == 0xCA;
    uint32_t coefficient_bits = progressive ? frame.samples_x16 : 0;
    if (!AcceptableSize(width, height, 24 + coefficient_bits)) return false;
    uint64_t blocks = ((uint64_t(width) + 7) / 8) * ((uint64_t(height) + 7) / 8);
    return !huffman || uint64_t{data.size} * 8 >= blocks;
}

// The smallest of TurboJPEG's DCT scalings whose output still covers the
// requested size: a 1/8 decode reads little more than one mean per block, so
// a thumbnail of a page costs a fraction of a full decode.
tjscalingfactor CoveringScale(int width, int height, const LoadRequest& request) {
    tjscalingfactor best{1, 1};
    if (request.cover_width == 0 || request.cover_height == 0) return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor& f = factors[i];
        if (f.num > f.denom) continue;
        if (uint32_t(TJSCALED(width, f)) < request.cover_width ||
            uint32_t(TJSCALED(height, f)) < request.cover_height)
            continue;
        if (f.num * best.denom < best.num * f.denom) best = f;
    }
    return best;
}

// TurboJPEG starts an empty destination at 4 KiB and doubles it, copying
// the whole JPEG so far each time: a page coding to 2 MB is copied about ten
// times over into fresh memory. A destination of the worst-case size never
// moves, and only the part written is ever touched. (A smaller buffer of our
// own that TurboJPEG may grow is no answer: when the JPEG moves on, TurboJPEG
// does not free the first buffer.) Sizes tjAlloc cannot take get no
// destination, and TurboJPEG grows its own as before.
struct Destination {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    int flags = 0;
};

Destination WorstCaseDestination(const JzImageInfo& info, int subsampling) {
    const unsigned long worst =
        tjBufSize(static_cast<int>(info.width), static_cast<int>(info.height), subsampling);
    if (worst == static_cast<unsigned long>(-1) ||
        worst > static_cast<unsigned long>(std::numeric_limits<int>::max()))
        return {};
    unsigned char* data = tjAlloc(static_cast<int>(worst));
    if (!data) return {};
    return Destination{data, worst, TJFLAG_NOREALLOC};
}

}  // namespace

void TjFree::operator()(unsigned char* data) const { tjFree(data); }

bool ReadJpeg(ByteView data, const LoadRequest& request, Loaded& out) {
    tjhandle tj = Decompressor();
    if (!tj || data.size > 0x7fffffff || !HasEndMarker(data)) return false;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, data.data, static_cast<unsigned long>(data.size), &width, &height,
                            &subsamp, &colorspace) != 0)
        return false;
    bool grey_file = colorspace == TJCS_GRAY;
    uint32_t type = request.want_type;
    if (type == JZ_IMAGE_KEEP) type = grey_file ? JZ_IMAGE_GRAY : JZ_IMAGE_RGB;
    if (type == JZ_IMAGE_BW) type = JZ_IMAGE_GRAY;
    if (!PlausibleSize(data, width, height)) return false;
    double xdpi, ydpi;
    ReadJfifDensity(data, xdpi, ydpi);
    out.info =
        JzImageInfo{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    grey_file ? uint32_t{JZ_IMAGE_GRAY} : uint32_t{JZ_IMAGE_RGB}, 0, JZ_ORIGIN_TOP};
    if (request.info_only) return true;
    tjscalingfactor scale = CoveringScale(width, height, request);
    int scaled_width = TJSCALED(width, scale), scaled_height = TJSCALED(height, scale);
    ImagePtr image = CreateImage(scaled_width, scaled_height, type);
    if (!image) return false;
    JzImageInfo info = InfoOf(image.get());
    int pixel_format = type == JZ_IMAGE_RGB ? TJPF_RGB : TJPF_GRAY;
    // TurboJPEG's own bound on progressive scans keeps a small file with
    // thousands of scans from costing minutes.
    if (tjDecompress2(tj, data.data, static_cast<unsigned long>(data.size), DataOf(image.get()),
                      scaled_width, static_cast<int>(info.stride), scaled_height, pixel_format,
                      TJFLAG_LIMITSCANS) != 0 &&
        FatalDecode(tj))
        return false;
    ApplyResolution(image.get(), xdpi * scale.num / scale.denom, ydpi * scale.num / scale.denom);
    out.info.stride = info.stride;
    out.image = std::move(image);
    return true;
}

bool EncodeJpeg(JzImage image, int quality, JpegBytes& out) {
    tjhandle tj = Compressor();
    if (!tj || !image) return false;
    ImagePtr grey;
    JzImageInfo info = InfoOf(image);
    if (info.type == JZ_IMAGE_BW) {
        grey = CloneWholeImage(image, JZ_IMAGE_GRAY, JZ_ORIGIN_KEEP);
        if (!grey) return false;
        image = grey.get();
        info = InfoOf(image);
    }
    bool rgb = info.type == JZ_IMAGE_RGB;
    int subsampling = rgb ? TJSAMP_420 : TJSAMP_GRAY;
    Destination destination = WorstCaseDestination(info, subsampling);
    int flags = destination.flags | (info.origin == JZ_ORIGIN_BOTTOM ? TJFLAG_BOTTOMUP : 0);
    unsigned char* coded = destination.data;
    unsigned long size = destination.size;
    int rc =
        tjCompress2(tj, DataOf(image), static_cast<int>(info.width), static_cast<int>(info.stride),
                    static_cast<int>(info.height), rgb ? TJPF_RGB : TJPF_GRAY, &coded, &size,
                    subsampling, std::clamp(quality, 1, 100), flags);
    out.data.reset(coded);
    out.size = size;
    if (rc != 0) return false;
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(image, &xdpi, &ydpi);
    WriteJfifDensity(coded, size, xdpi, ydpi);
    return true;
}

}  // namespace jzimgfmt
