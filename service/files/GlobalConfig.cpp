#include "files/GlobalConfig.h"

#include <initializer_list>

#include "JzBase.h"
#include "core/util/ConfigFiles.h"

namespace ver_2 {

namespace {

const char kSection[] = "global";

std::string ReadString(const std::string& file, const char* key, const std::string& def) {
    char text[256];
    JzBase_GetProfileString(file.c_str(), kSection, key, def.c_str(), text, sizeof text);
    return text;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (value == a) return true;
    return false;
}

}  // namespace

std::string NormaliseSavePath(const std::string& path) {
    std::string with_slash = path + "/";
    char out[4096];
    if (JzBase_StandardiseFileName(with_slash.c_str(), out, sizeof out) != 0) return with_slash;
    return out;
}

GlobalConfig ReadGlobalConfig() {
    GlobalConfig c;
    const std::string file = ConfigFilePath("config2.ini");
    char docs[256] = "", process[256] = "";
    JzBase_GetDocumentsPath(docs, sizeof docs);
    JzBase_GetProcessName(process, sizeof process);
    c.file_save_path =
        NormaliseSavePath(ReadString(file, "fileSavePath", std::string(docs) + process + "/"));
    c.file_name_prefix = ReadString(file, "fileNamePrefix", c.file_name_prefix);
    c.file_name_mode = ReadString(file, "fileNameMode", c.file_name_mode);
    c.image_format = ReadString(file, "imageFormat", c.image_format);
    JzBase_GetProfileInt(file.c_str(), kSection, "imageJpegQuality", c.image_jpeg_quality,
                         &c.image_jpeg_quality);
    c.image_tiff_compression = ReadString(file, "imageTiffCompression", c.image_tiff_compression);
    JzBase_GetProfileInt(file.c_str(), kSection, "imageTiffJpegQuality", c.image_tiff_jpeg_quality,
                         &c.image_tiff_jpeg_quality);
    return c;
}

bool ValidGlobalConfig(const GlobalConfig& v, unsigned mask) {
    if ((mask & kFileSavePath) && v.file_save_path.empty()) return false;
    if ((mask & kFileNameMode) && !OneOf(v.file_name_mode, {"date_time", "random"})) return false;
    if ((mask & kImageFormat) &&
        !OneOf(v.image_format, {"jpg", "bmp", "png", "tif", "pdf", "ofd", "ocr-pdf", "ocr-ofd"}))
        return false;
    if ((mask & kImageJpegQuality) && (v.image_jpeg_quality < 0 || v.image_jpeg_quality > 100))
        return false;
    if ((mask & kImageTiffCompression) &&
        !OneOf(v.image_tiff_compression, {"none", "lzw", "jpeg", "ccitt-g4"}))
        return false;
    if ((mask & kImageTiffJpegQuality) &&
        (v.image_tiff_jpeg_quality < 0 || v.image_tiff_jpeg_quality > 100))
        return false;
    return true;
}

int WriteGlobalConfigValue(const GlobalConfig& v, GlobalConfigMask member) {
    char dir[256] = "";
    JzBase_GetConfigPath(dir, sizeof dir);
    JzBase_CreateDir(dir);
    const std::string file = ConfigFilePath("config2.ini");
    const char* f = file.c_str();
    switch (member) {
        case kFileSavePath:
            return JzBase_SetProfileString(f, kSection, "fileSavePath", v.file_save_path.c_str());
        case kFileNamePrefix:
            return JzBase_SetProfileString(f, kSection, "fileNamePrefix",
                                           v.file_name_prefix.c_str());
        case kFileNameMode:
            return JzBase_SetProfileString(f, kSection, "fileNameMode", v.file_name_mode.c_str());
        case kImageFormat:
            return JzBase_SetProfileString(f, kSection, "imageFormat", v.image_format.c_str());
        case kImageJpegQuality:
            return JzBase_SetProfileInt(f, kSection, "imageJpegQuality", v.image_jpeg_quality);
        case kImageTiffCompression:
            return JzBase_SetProfileString(f, kSection, "imageTiffCompression",
                                           v.image_tiff_compression.c_str());
        case kImageTiffJpegQuality:
            return JzBase_SetProfileInt(f, kSection, "imageTiffJpegQuality",
                                        v.image_tiff_jpeg_quality);
    }
    return -1;
}

int TiffCompressionCode(const std::string& name) {
    if (name == "none") return 1;
    if (name == "jpeg") return 7;
    if (name == "ccitt-g4") return 4;
    return 5;
}

}  // namespace ver_2
