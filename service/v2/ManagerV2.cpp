/*
 * Holds the manager's global configuration and writes result files from it. The constructor reads
 * the stored configuration and opens the store, and the destructor shuts the device layer down.
 * SetGlobalConfig validates the whole mask before taking the lock, then applies and persists each
 * selected member in bit order. The file writers read the configuration under the lock and put
 * non-temporary files on the saved list.
 */
#include "v2/ManagerV2.h"

#include "core/util/CodePage.h"
#include "files/ResultFiles.h"

namespace ver_2 {

const std::string& ErrorText() {
    static const std::string text = Utf8ToSystem("错误");
    return text;
}

ManagerV2::ManagerV2(JzPump pump, SaneApi& sane)
    : pump_(pump), config_(files::ReadGlobalConfig()), host_(sane, db_) {
    OpenStore();
}

ManagerV2::~ManagerV2() {
    std::string ignored;
    // DeinitDevice stops any scan and exits the backend; its error, which is -1 when the backend
    // was never initialised, is dropped.
    DeinitDevice(&ignored);
}

int ManagerV2::SetGlobalConfig(const files::GlobalConfig& values, unsigned mask, std::string* err) {
    *err = ErrorText();
    if (!files::ValidGlobalConfig(values, mask)) {
        *err = Utf8ToSystem("参数错误");
        return -1;
    }
    JzLockGuard guard(lock_);
    bool written = true;
    // Walks the mask bits from kFileSavePath up to kImageTiffJpegQuality by shifting, which relies
    // on the enum values being single bits in that order.
    for (unsigned bit = files::kFileSavePath; bit <= files::kImageTiffJpegQuality; bit <<= 1) {
        if (!(mask & bit)) continue;
        switch (static_cast<files::GlobalConfigMask>(bit)) {
            case files::kFileSavePath:
                config_.file_save_path = files::NormaliseSavePath(values.file_save_path);
                break;
            case files::kFileNamePrefix:
                config_.file_name_prefix = values.file_name_prefix;
                break;
            case files::kFileNameMode:
                config_.file_name_mode = values.file_name_mode;
                break;
            case files::kImageFormat:
                config_.image_format = values.image_format;
                break;
            case files::kImageJpegQuality:
                config_.image_jpeg_quality = values.image_jpeg_quality;
                break;
            case files::kImageTiffCompression:
                config_.image_tiff_compression = values.image_tiff_compression;
                break;
            case files::kImageTiffJpegQuality:
                config_.image_tiff_jpeg_quality = values.image_tiff_jpeg_quality;
                break;
        }
        // A failed write does not stop the loop, so later members are still stored and written.
        if (files::WriteGlobalConfigValue(config_, static_cast<files::GlobalConfigMask>(bit)) != 0)
            written = false;
    }
    // The value is in use either way; the client learns that it will not
    // survive a restart.
    if (!written) return -1;
    err->clear();
    return 0;
}

files::GlobalConfig ManagerV2::global_config() const {
    JzLockGuard guard(lock_);
    return config_;
}

int ManagerV2::SaveImageFile(JzImage image, bool temp, std::string* path) {
    JzLockGuard guard(lock_);
    return files::SaveImageFile(config_, image, temp, path);
}

int ManagerV2::DecodeDataUrl(const std::string& url, bool temp, std::string* path) {
    path->clear();
    // A data URL such as "data:image/png;base64,AAAA" splits at its first comma: the header, comma
    // included, picks the extension, and the rest is decoded.
    size_t comma = url.find(',');
    if (comma == std::string::npos) return -1;
    std::string text = url.substr(comma + 1);
    auto decode = [&](const std::string& staging) {
        return files::DecodeBase64ToFile(text, staging) == 0;
    };
    // global_config() takes the lock and returns a copy, so the decode and the write run without
    // the manager lock held.
    if (files::WriteResultFile(global_config(), temp,
                               files::DataUrlExtension(url.substr(0, comma + 1)), decode,
                               path) != 0)
        return -1;
    // Temporary files are not put on the saved-files list.
    if (!temp) saved_files_.Add(*path);
    return 0;
}

}  // namespace ver_2
