#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "JzImgFmt.h"
#include "files/ResultFiles.h"

namespace fs = std::filesystem;

namespace ver_2 {
namespace {

std::string RunTool(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

class ResultFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("result-files-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        config_.file_save_path = dir_.string() + "/out/";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An A4-proportioned page at 300 dpi, scaled down to keep the test quick.
    JzImage Page(uint32_t type, bool noisy = false) {
        JzImage image = nullptr;
        EXPECT_EQ(JzBase_CreateImage(248, 351, type, 1, &image), 0);
        JzImageInfo info;
        JzBase_GetImageInfo(image, &info);
        uint8_t* data = nullptr;
        JzBase_GetImageData(image, &data);
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < info.height; ++y) {
            memset(data + y * info.stride, (y / 16) % 2 ? 0xff : 0x00, info.stride);
            for (uint32_t x = 0; noisy && x < info.stride; ++x)
                data[y * info.stride + x] =
                    static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        }
        JzBase_SetImageResolution(image, 30, 30);
        return image;
    }

    fs::path dir_;
    GlobalConfig config_;
};

TEST_F(ResultFiles, NameRuleWithAFixedClock) {
    JzTime t{2024, 3, 5, 2, 7, 8, 9, 10};
    EXPECT_EQ(FormatSaveFileName("/s/", config_, t, "u-u-i-d", "jpg"),
              "/s/Oskel20240305070809010.jpg");
    config_.file_name_mode = "random";
    config_.file_name_prefix = "scan_";
    EXPECT_EQ(FormatSaveFileName("/s/", config_, t, "u-u-i-d", "png"), "/s/scan_u-u-i-d.png");
}

TEST_F(ResultFiles, MakeSaveFileNameNeverReturnsAnExistingName) {
    std::string first, second;
    ASSERT_EQ(MakeSaveFileName(config_, false, "jpg", &first), 0);
    EXPECT_TRUE(fs::is_directory(config_.file_save_path));  // the folder is made
    EXPECT_FALSE(fs::exists(first));                        // the file is not
    FILE* f = fopen(first.c_str(), "w");
    fclose(f);
    ASSERT_EQ(MakeSaveFileName(config_, false, "jpg", &second), 0);
    EXPECT_NE(first, second);
    ASSERT_EQ(MakeSaveFileName(config_, true, "jpg", &second), 0);
    char tmp[256];
    JzBase_GetTmpPath(tmp, sizeof tmp);
    EXPECT_EQ(second.rfind(tmp, 0), 0u);
}

TEST_F(ResultFiles, SaveImageFileInEveryFormatIsReadByIndependentTools) {
    struct Case {
        const char* format;
        const char* compression;
        uint32_t type;
        const char* tool;
        const char* expect;
    } cases[] = {
        {"jpg", "lzw", 4, "file -b", "JPEG image data"},
        {"bmp", "lzw", 2, "file -b", "PC bitmap"},
        {"png", "lzw", 1, "file -b", "PNG image data, 248 x 351, 1-bit"},
        {"tif", "lzw", 4, "tiffinfo", "Compression Scheme: LZW"},
        {"tif", "none", 2, "tiffinfo", "Compression Scheme: None"},
        {"tif", "jpeg", 4, "tiffinfo", "Compression Scheme: JPEG"},
        {"tif", "ccitt-g4", 1, "tiffinfo", "Compression Scheme: CCITT Group 4"},
        {"pdf", "lzw", 4, "pdfinfo", "Page size:       595.2 x 842.4 pts"},
        {"ofd", "lzw", 4, "unzip -l", "OFD.xml"},
    };
    for (const Case& c : cases) {
        config_.image_format = c.format;
        config_.image_tiff_compression = c.compression;
        JzImage image = Page(c.type);
        std::string path;
        ASSERT_EQ(SaveImageFile(config_, image, false, &path), 0) << c.format;
        JzBase_DestroyImage(image);
        EXPECT_EQ(fs::path(path).extension(), std::string(".") + c.format);
        std::string out = RunTool(std::string(c.tool) + " '" + path + "' 2>&1");
        EXPECT_NE(out.find(c.expect), std::string::npos)
            << c.format << "/" << c.compression << ": " << out;
        int code = 0;
        JzImgFmt_GetImgFmtType(path.c_str(), &code);
        EXPECT_NE(code, 0) << path;
    }
}

TEST_F(ResultFiles, QualitySettingReachesTheJpegAndOcrFormatsFailCleanly) {
    JzImage image = Page(4, true);
    std::string low, high;
    config_.image_jpeg_quality = 5;
    ASSERT_EQ(SaveImageFile(config_, image, false, &low), 0);
    config_.image_jpeg_quality = 100;
    ASSERT_EQ(SaveImageFile(config_, image, false, &high), 0);
    EXPECT_LT(fs::file_size(low) * 2, fs::file_size(high));
    for (const char* format : {"ocr-pdf", "ocr-ofd"}) {
        config_.image_format = format;
        std::string path = "unchanged";
        EXPECT_EQ(SaveImageFile(config_, image, false, &path), -1);
        EXPECT_EQ(path, "");
    }
    JzBase_DestroyImage(image);
}

TEST_F(ResultFiles, Base64FileCoding) {
    std::string path = (dir_ / "f.bin").string();
    EXPECT_EQ(DecodeBase64ToFile("", path), -1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(DecodeBase64ToFile("not base64!", path), -1);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(DecodeBase64ToFile("Zm9vYmFy", path), 0);
    std::string text;
    ASSERT_EQ(EncodeFileBase64(path, &text), 0);
    EXPECT_EQ(text, "Zm9vYmFy");
    EXPECT_EQ(EncodeFileBase64((dir_ / "missing").string(), &text), -1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(DataUrlExtension("data:image/gif;base64,"), "jpg");
    EXPECT_EQ(DataUrlExtension("data:image/tiff;base64,"), "tif");
    EXPECT_EQ(DataUrlPrefix(6), "data:image/ofd;base64,");
    EXPECT_EQ(DataUrlPrefix(0), "");
}

}  // namespace
}  // namespace ver_2
