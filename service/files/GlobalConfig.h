// The global configuration: where and how result files are written. Kept in
// config2.ini section "global"; texts in the system code page.
#pragma once

#include <string>

namespace files {

struct GlobalConfig {
    std::string file_save_path;  // always ends with one '/'
    std::string file_name_prefix = "Oskel";
    std::string file_name_mode = "date_time";
    std::string image_format = "jpg";
    int image_jpeg_quality = 80;
    std::string image_tiff_compression = "lzw";
    int image_tiff_jpeg_quality = 80;
};

// Which members a set_global_config carries, in the order they are applied.
enum GlobalConfigMask : unsigned {
    kFileSavePath = 1,
    kFileNamePrefix = 2,
    kFileNameMode = 4,
    kImageFormat = 8,
    kImageJpegQuality = 16,
    kImageTiffCompression = 32,
    kImageTiffJpegQuality = 64,
};

// Reads every value from config2.ini, with the defaults for missing ones.
GlobalConfig ReadGlobalConfig();
// Appends a separator and unifies separators, so the path ends with one '/'.
std::string NormaliseSavePath(const std::string& path);
// True when every member selected by mask holds an allowed value; texts
// must fit one profile line, the save path and the prefix a file name.
bool ValidGlobalConfig(const GlobalConfig& values, unsigned mask);
// Stores one member's value in config2.ini; 0 on success.
int WriteGlobalConfigValue(const GlobalConfig& values, GlobalConfigMask member);
// TIFF Compression tag value of a compression name: none 1, ccitt-g4 4, jpeg 7, else LZW 5.
int TiffCompressionCode(const std::string& name);

}  // namespace files
