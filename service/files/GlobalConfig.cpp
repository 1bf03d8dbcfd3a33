/*
 * Reads, checks and writes the global section of config2.ini: the save folder, the file naming and
 * the image output settings. ReadGlobalConfig fills a GlobalConfig from the file and falls back,
 * key by key, to the struct's own values. ValidGlobalConfig checks only the members named in a
 * mask. WriteGlobalConfigValue writes one member and does not check it.
 */
#include "files/GlobalConfig.h"

#include <climits>
#include <initializer_list>

#include "JzBase.h"
#include "JzBaseStrings.h"
#include "core/util/ConfigFiles.h"

namespace files {

namespace {

const char kSection[] = "global";

// A file name made of the prefix, a uuid (36) or a time stamp (17), a point
// and an extension must fit one path component (NAME_MAX).
constexpr size_t kMaxPrefixBytes = 200;
// Room is kept for one file name behind the folder.
constexpr size_t kMaxSavePathBytes = PATH_MAX - NAME_MAX - 1;

// Exact, case-sensitive comparison.
bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (value == a) return true;
    return false;
}

// A profile line holds one value: a line break would end it early.
bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Checks the normalised form: its length must leave room for one file name, and each component
// ending in a slash must fit NAME_MAX.
bool ValidSavePath(const std::string& path) {
    if (path.empty() || HasLineBreak(path)) return false;
    const std::string normal = NormaliseSavePath(path);
    if (normal.size() > kMaxSavePathBytes) return false;
    size_t start = 0;
    // Each component is the text between start and the next slash; with a NAME_MAX of 255, a
    // 256-byte folder name fails.
    for (size_t slash; (slash = normal.find('/', start)) != std::string::npos; start = slash + 1)
        if (slash - start > NAME_MAX) return false;
    return true;
}

// The prefix is the front of a file name in the save folder, never a path.
bool ValidPrefix(const std::string& prefix) {
    return prefix.size() <= kMaxPrefixBytes && !HasLineBreak(prefix) &&
           prefix.find('/') == std::string::npos;
}

}  // namespace

std::string NormaliseSavePath(const std::string& path) {
    return jzbase::StandardiseFileName(path + "/");
}

GlobalConfig ReadGlobalConfig() {
    GlobalConfig c;
    const std::string file = ConfigFilePath("config2.ini");
    auto text = [&](const char* key, const std::string& def) {
        return jzbase::ProfileString(file, kSection, key, def);
    };
    // An empty value (a hand-edited "fileSavePath=") means the default, never "/".
    std::string save_path = text("fileSavePath", "");
    if (save_path.empty()) save_path = jzbase::DocumentsPath() + jzbase::ProcessName() + "/";
    // Read values are not passed through ValidGlobalConfig; only the save path is normalised.
    c.file_save_path = NormaliseSavePath(save_path);
    c.file_name_prefix = text("fileNamePrefix", c.file_name_prefix);
    c.file_name_mode = text("fileNameMode", c.file_name_mode);
    c.image_format = text("imageFormat", c.image_format);
    // The current member value serves as the default, so a missing key leaves the struct's initial
    // value.
    JzBase_GetProfileInt(file.c_str(), kSection, "imageJpegQuality", c.image_jpeg_quality,
                         &c.image_jpeg_quality);
    c.image_tiff_compression = text("imageTiffCompression", c.image_tiff_compression);
    JzBase_GetProfileInt(file.c_str(), kSection, "imageTiffJpegQuality", c.image_tiff_jpeg_quality,
                         &c.image_tiff_jpeg_quality);
    return c;
}

// A mask of 0 checks nothing and returns true. Each set bit checks one member, and both qualities
// must lie in 0 to 100 inclusive.
bool ValidGlobalConfig(const GlobalConfig& v, unsigned mask) {
    if ((mask & kFileSavePath) && !ValidSavePath(v.file_save_path)) return false;
    if ((mask & kFileNamePrefix) && !ValidPrefix(v.file_name_prefix)) return false;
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
    // The config folder is created first so that the profile file can be created in it; if that
    // fails, nothing is written.
    if (JzBase_CreateDir(jzbase::ConfigPath().c_str()) != 0) return -1;
    const std::string file = ConfigFilePath("config2.ini");
    const char* f = file.c_str();
    // Each call writes exactly one key, as given and unchecked, and returns the profile call's
    // result.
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
    // A member value outside the enum, such as two bits ORed together, matches no case and returns
    // -1.
    return -1;
}

// Maps the names to TIFF compression tag values (1 none, 4 CCITT Group 4, 5 LZW, 7 JPEG); any name
// not listed, "lzw" included, gives 5.
int TiffCompressionCode(const std::string& name) {
    if (name == "none") return 1;
    if (name == "jpeg") return 7;
    if (name == "ccitt-g4") return 4;
    return 5;
}

}  // namespace files
