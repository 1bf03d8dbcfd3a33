/*
 * Tests how scan results are named and written: FormatSaveFileName's naming rules, SaveImageFile's
 * choice of a free name in the save folder or the temporary folder, its output in each image
 * format, and the base64 file helpers. Each test gets an empty folder named after the process id,
 * which is removed afterwards, and result files go to its out/ subfolder. Written files are
 * checked from outside: through the file system, by loading them again, and with command-line
 * tools such as file, tiffinfo, pdfinfo and unzip.
 */
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "JzImgFmt.h"
#include "files/ResultFiles.h"
#include "support/command_output.h"

namespace fs = std::filesystem;

namespace files {
namespace {

class ResultFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel test processes out of each other's folders, and remove_all
        // first clears whatever an interrupted run left behind.
        dir_ = fs::temp_directory_path() / ("result-files-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        config_.file_save_path = dir_.string() + "/out/";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An A4-proportioned page at 300 dpi, scaled down to keep the test quick.
    JzImage Page(uint32_t type, bool noisy = false) {
        JzImage image = nullptr;
        // 248 x 351 is a 2480 x 3508 page divided by ten. The 30 dpi set below keeps the physical
        // size: 248 / 30 * 72 = 595.2 by 351 / 30 * 72 = 842.4 points, which is what the pdf case
        // expects.
        EXPECT_EQ(JzBase_CreateImage(248, 351, type, 1, &image), 0);
        JzImageInfo info;
        JzBase_GetImageInfo(image, &info);
        uint8_t* data = nullptr;
        JzBase_GetImageData(image, &data);
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < info.height; ++y) {
            // Rows alternate in bands of 16 between all 0x00 and all 0xff. With noisy set, every
            // byte is overwritten with pseudo-random values from a fixed seed, so each run
            // produces the same image.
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
    // 2024-03-05 07:08:09.010 becomes 20240305070809010, with the milliseconds padded to three
    // digits. The fourth field, 2, does not appear in the name.
    JzTime t{2024, 3, 5, 2, 7, 8, 9, 10};
    EXPECT_EQ(FormatSaveFileName("/s/", config_, t, "u-u-i-d", "jpg"),
              "/s/Oskel20240305070809010.jpg");
    // In random mode the name is the prefix followed by the id passed in.
    config_.file_name_mode = "random";
    config_.file_name_prefix = "scan_";
    EXPECT_EQ(FormatSaveFileName("/s/", config_, t, "u-u-i-d", "png"), "/s/scan_u-u-i-d.png");
}

// Whatever has the next names (files, folders, links into another folder),
// in the save folder and in the temporary folder, stays as it was; the page
// gets a name nothing had and is never written through a link.
TEST_F(ResultFiles, NamesTakenMeanwhileAreLeftAloneAndLinksNeverFollowed) {
    fs::path victim = dir_ / "victim";
    fs::create_directories(victim);
    fs::path tmp = dir_ / "tmp";
    fs::create_directories(tmp);
    // With temp set, SaveImageFile is expected to write under TMPDIR, so TMPDIR points into the
    // test folder.
    setenv("TMPDIR", tmp.c_str(), 1);
    for (bool temp : {false, true}) {
        std::string folder = temp ? tmp.string() + "/" : config_.file_save_path;
        fs::create_directories(folder);
        // Every name of the next 300 ms: links, files and folders in turn.
        timeval now{};
        gettimeofday(&now, nullptr);
        std::vector<fs::path> planted;
        for (int ms = 0; ms < 300; ++ms) {
            // at counts milliseconds since the epoch, up to 299 ms ahead, and is split into the
            // local calendar fields that JzTime holds.
            int64_t at = int64_t{now.tv_sec} * 1000 + now.tv_usec / 1000 + ms;
            time_t seconds = at / 1000;
            tm local{};
            localtime_r(&seconds, &local);
            JzTime t{uint16_t(local.tm_year + 1900), uint16_t(local.tm_mon + 1),
                     uint16_t(local.tm_mday),        0,
                     uint16_t(local.tm_hour),        uint16_t(local.tm_min),
                     uint16_t(local.tm_sec),         uint16_t(at % 1000)};
            // The empty id does not matter here, since the default mode builds the name from the
            // time alone.
            fs::path name = FormatSaveFileName(folder, config_, t, "", "jpg");
            if (ms % 3 == 0)
                fs::create_symlink(victim / name.filename(), name);
            else if (ms % 3 == 1)
                std::ofstream(name) << "kept";
            else
                fs::create_directory(name);
            planted.push_back(name);
        }
        JzImage image = Page(4);
        std::string path;
        ASSERT_EQ(SaveImageFile(config_, image, temp, &path), 0);
        JzBase_DestroyImage(image);
        EXPECT_TRUE(fs::is_empty(victim)) << "written through a link";
        // folder ends in '/', so its parent_path is the folder itself, and that must be the new
        // file's parent.
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder).parent_path());
        // symlink_status does not follow links, so a result that was a link would fail here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
        for (size_t i = 0; i < planted.size(); ++i) {
            EXPECT_NE(planted[i], path);
            fs::file_status st = fs::symlink_status(planted[i]);
            bool kept = i % 3 == 0   ? fs::is_symlink(st)
                        : i % 3 == 1 ? fs::is_regular_file(st) && fs::file_size(planted[i]) == 4
                                     : fs::is_directory(st);
            EXPECT_TRUE(kept) << planted[i];
        }
    }
    unsetenv("TMPDIR");
}

// Writers saving at once, many in the same millisecond, each get a name of
// their own and keep their file.
TEST_F(ResultFiles, ConcurrentWritersNeverShareANameOrAFile) {
    // BMP stores the width in the file, so loading a result back shows which writer's image it
    // holds.
    config_.image_format = "bmp";
    constexpr int kWriters = 8, kPages = 60;
    // One vector per writer, so threads push without sharing a container; config_ is only read.
    std::vector<std::string> paths[kWriters];
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            JzImage image = nullptr;
            // A width of 10 + w marks each writer's image.
            JzBase_CreateImage(10 + w, 10, 2, 1, &image);
            for (int i = 0; i < kPages; ++i) {
                std::string path;
                if (SaveImageFile(config_, image, false, &path) == 0) paths[w].push_back(path);
            }
            JzBase_DestroyImage(image);
        });
    }
    for (std::thread& t : writers) t.join();
    std::set<std::string> names;
    for (int w = 0; w < kWriters; ++w) {
        // Every one of the 480 saves must succeed, and the set built below must end with 480
        // distinct paths.
        ASSERT_EQ(paths[w].size(), size_t{kPages});
        for (const std::string& path : paths[w]) {
            names.insert(path);
            JzImageInfo info{};
            ASSERT_EQ(JzImgFmt_LoadImage(path.c_str(), 0, &info, 0, 0, nullptr), 0) << path;
            EXPECT_EQ(info.width, uint32_t(10 + w)) << path << " holds another writer's page";
        }
    }
    EXPECT_EQ(names.size(), size_t{kWriters * kPages});
    // Counting the entries in the folder catches any extra file left beside the results.
    size_t files =
        std::distance(fs::directory_iterator(config_.file_save_path), fs::directory_iterator());
    EXPECT_EQ(files, size_t{kWriters * kPages}) << "a staged file was left behind";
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
        // The path is wrapped in single quotes for the shell, and stderr is merged so that tool
        // errors appear in the failure message.
        std::string out = testsupport::CommandOutput(std::string(c.tool) + " '" + path + "' 2>&1");
        EXPECT_NE(out.find(c.expect), std::string::npos)
            << c.format << "/" << c.compression << ": " << out;
        int code = 0;
        JzImgFmt_GetImgFmtType(path.c_str(), &code);
        // The image library must also give the written file a non-zero format code.
        EXPECT_NE(code, 0) << path;
    }
}

// Recognition itself is tested with the image library and through the
// service; here the OCR formats meet missing recognition data.
TEST_F(ResultFiles, QualitySettingReachesTheJpegAndOcrFormatsFailCleanlyWithoutData) {
    // Noise defeats compression, so quality 5 must give less than half the bytes of quality 100.
    JzImage image = Page(4, true);
    std::string low, high;
    config_.image_jpeg_quality = 5;
    ASSERT_EQ(SaveImageFile(config_, image, false, &low), 0);
    config_.image_jpeg_quality = 100;
    ASSERT_EQ(SaveImageFile(config_, image, false, &high), 0);
    EXPECT_LT(fs::file_size(low) * 2, fs::file_size(high));
    // The old value is copied before setenv, because the string returned by getenv may not survive
    // the change.
    const char* old = getenv("TESSDATA_PREFIX");
    std::string saved = old ? old : "";
    // The test folder holds no recognition data, so both OCR formats must fail with -1 and clear
    // the path they were given.
    setenv("TESSDATA_PREFIX", dir_.c_str(), 1);
    for (const char* format : {"ocr-pdf", "ocr-ofd"}) {
        config_.image_format = format;
        std::string path = "unchanged";
        EXPECT_EQ(SaveImageFile(config_, image, false, &path), -1);
        EXPECT_EQ(path, "");
    }
    if (old) {
        setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    } else {
        unsetenv("TESSDATA_PREFIX");
    }
    JzBase_DestroyImage(image);
}

TEST_F(ResultFiles, Base64FileCoding) {
    std::string path = (dir_ / "f.bin").string();
    // Empty or malformed text returns -1 and leaves no file behind.
    EXPECT_EQ(DecodeBase64ToFile("", path), -1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(DecodeBase64ToFile("not base64!", path), -1);
    EXPECT_FALSE(fs::exists(path));
    // Decoding to a file and encoding that file again must give back the same text.
    ASSERT_EQ(DecodeBase64ToFile("Zm9vYmFy", path), 0);
    std::string text;
    ASSERT_EQ(EncodeFileBase64(path, &text), 0);
    EXPECT_EQ(text, "Zm9vYmFy");
    // A missing file returns -1 and clears the output text.
    EXPECT_EQ(EncodeFileBase64((dir_ / "missing").string(), &text), -1);
    EXPECT_EQ(text, "");
    // gif maps to jpg while tiff maps to tif; code 6 gives the ofd prefix and code 0 an empty
    // string.
    EXPECT_EQ(DataUrlExtension("data:image/gif;base64,"), "jpg");
    EXPECT_EQ(DataUrlExtension("data:image/tiff;base64,"), "tif");
    EXPECT_EQ(DataUrlPrefix(6), "data:image/ofd;base64,");
    EXPECT_EQ(DataUrlPrefix(0), "");
}

}  // namespace
}  // namespace files
