#include "ManagerV2.h"

#include "CodePage.h"

namespace ver_2 {

const std::string& ErrorText() {
    static const std::string text = Utf8ToSystem("错误");
    return text;
}

ManagerV2::ManagerV2(JzPump pump) : pump_(pump), config_(ReadGlobalConfig()) {
    char dir[256] = "";
    JzBase_GetConfigPath(dir, sizeof dir);
    JzBase_CreateDir(dir);
}

ManagerV2::~ManagerV2() = default;

int ManagerV2::SetGlobalConfig(const GlobalConfig& values, unsigned mask, std::string* err) {
    *err = ErrorText();
    if (!ValidGlobalConfig(values, mask)) {
        *err = Utf8ToSystem("参数错误");
        return -1;
    }
    JzLockGuard guard(lock_);
    for (unsigned bit = kFileSavePath; bit <= kImageTiffJpegQuality; bit <<= 1) {
        if (!(mask & bit)) continue;
        switch (static_cast<GlobalConfigMask>(bit)) {
            case kFileSavePath: config_.file_save_path = NormaliseSavePath(values.file_save_path); break;
            case kFileNamePrefix: config_.file_name_prefix = values.file_name_prefix; break;
            case kFileNameMode: config_.file_name_mode = values.file_name_mode; break;
            case kImageFormat: config_.image_format = values.image_format; break;
            case kImageJpegQuality: config_.image_jpeg_quality = values.image_jpeg_quality; break;
            case kImageTiffCompression: config_.image_tiff_compression = values.image_tiff_compression; break;
            case kImageTiffJpegQuality: config_.image_tiff_jpeg_quality = values.image_tiff_jpeg_quality; break;
        }
        WriteGlobalConfigValue(config_, static_cast<GlobalConfigMask>(bit));
    }
    err->clear();
    return 0;
}

GlobalConfig ManagerV2::global_config() const {
    JzLockGuard guard(lock_);
    return config_;
}

}  // namespace ver_2
