/*
 * Turns images into what the image list stores: whole file bytes with a format text taken from
 * content or from a data-URL prefix, and thumbnails. A thumbnail's size is worked out from the
 * full image size. The image is loaded only as large as that needs, resized, and coded in its own
 * format through a temporary file. Bytes go to a temporary file first because the image calls work
 * on paths.
 */
#include "files/StoredImageFiles.h"

#include <fcntl.h>

#include <fstream>
#include <iterator>

#include "JzBase.h"
#include "JzBaseImage.h"
#include "JzImgFmt.h"
#include "JzImgProc.h"
#include "core/util/TempFile.h"
#include "files/ResultFiles.h"
#include "jzutil/ImagePtr.h"
#include "jzutil/UniqueFd.h"

namespace files {

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as a failure, like one that cannot be read.
    return !in.bad() && !bytes->empty();
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    // O_TRUNC drops anything already at the path, so only these bytes remain.
    jzutil::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return jzutil::WriteAllAndClose(std::move(fd), bytes.data(), bytes.size());
}

}  // namespace

int ReadImageFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* format) {
    int code = JZ_FMT_UNKNOWN;
    JzImgFmt_GetImgFmtType(path.c_str(), &code);
    *format = FormatName(code);
    // FormatName is empty for an unknown code, which covers formats the table does not list.
    if (format->empty() || !ReadWhole(path, bytes)) return -1;
    return 0;
}

int DecodeImageDataUrl(const std::string& text, std::vector<uint8_t>* bytes, std::string* format) {
    size_t comma = text.find(',');
    if (comma == std::string::npos) return -1;
    *format = FormatName(DataUrlFormat(text.substr(0, comma + 1)));
    if (format->empty()) return -1;
    const char* base64 = text.data() + comma + 1;
    size_t len = text.size() - comma - 1, size = 0;
    // First call only learns the length; a text that decodes to nothing is refused.
    if (JzBase_Base64Decode(base64, len, nullptr, &size) != 0 || size == 0) return -1;
    bytes->resize(size);
    if (JzBase_Base64Decode(base64, len, bytes->data(), &size) != 0 || size == 0) return -1;
    // Shrinks to the length the decoding reports.
    bytes->resize(size);
    return 0;
}

std::string StoredDataUrl(const std::string& format, const std::vector<uint8_t>& bytes) {
    // An unknown format maps to code 0, whose prefix is empty, so only the Base64 is returned.
    return DataUrlPrefix(FormatOfName(format)) + Base64Text(bytes.data(), bytes.size());
}

void ThumbnailSize(uint32_t w, uint32_t h, uint32_t* tw, uint32_t* th) {
    auto scaled = [](uint32_t side, uint32_t longest) {
        // Rounds to nearest and never gives 0: 3000 high at 4000 wide gives 3000 * 240 / 4000 =
        // 180, and 10 high at 10000 wide gives 0.24, then 1.
        return std::max(1, static_cast<int>(double(side) * kThumbnailSide / longest + 0.5));
    };
    *tw = w;
    *th = h;
    // A square image takes this branch. An image whose sides are both within 240 keeps its size,
    // so 200 x 100 stays 200 x 100.
    if (w >= h && w > kThumbnailSide) {
        *tw = kThumbnailSide;
        *th = static_cast<uint32_t>(scaled(h, w));
    } else if (w < h && h > kThumbnailSide) {
        *th = kThumbnailSide;
        *tw = static_cast<uint32_t>(scaled(w, h));
    }
}

int MakeThumbnail(const std::string& path, std::vector<uint8_t>* thumb) {
    int code = JZ_FMT_UNKNOWN;
    JzImgFmt_GetImgFmtType(path.c_str(), &code);
    if (code == JZ_FMT_UNKNOWN) return -1;
    JzImageInfo info{};
    // First load only to learn the full width and height; no image is handed back here.
    if (JzImgFmt_LoadImage(path.c_str(), code, &info, JZ_IMAGE_KEEP, JZ_ORIGIN_TOP, nullptr) != 0)
        return -1;
    uint32_t tw, th;
    ThumbnailSize(info.width, info.height, &tw, &th);
    // A large JPEG need not be decoded whole to fill 240 pixels.
    JzImage raw = nullptr;
    if (JzImgFmt_LoadImageCovering(path.c_str(), code, tw, th, JZ_IMAGE_KEEP, JZ_ORIGIN_TOP,
                                   &raw) != 0)
        return -1;
    jzutil::ImagePtr loaded(raw);
    // Reads the loaded image's type, so the target image gets the same pixel type.
    JzBase_GetImageInfo(loaded.get(), &info);
    JzImage made = nullptr;
    if (JzBase_CreateImage(tw, th, info.type, JZ_ORIGIN_TOP, &made) != 0) return -1;
    jzutil::ImagePtr small(made);
    if (JzImgProc_ResizeImage(loaded.get(), small.get(), 1) != 0) return -1;
    // Frees the larger image before encoding the small one.
    loaded.reset();
    TempFile out;
    if (out.path().empty() ||
        JzImgFmt_SaveImage(small.get(), code, nullptr, out.path().c_str()) != 0)
        return -1;
    return ReadWhole(out.path(), thumb) ? 0 : -1;
}

int MakeThumbnailOfBytes(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* thumb) {
    TempFile in;
    // The bytes become a temporary file because MakeThumbnail detects the format and loads from a
    // path.
    if (in.path().empty() || !WriteWhole(in.path(), bytes)) return -1;
    return MakeThumbnail(in.path(), thumb);
}

}  // namespace files
