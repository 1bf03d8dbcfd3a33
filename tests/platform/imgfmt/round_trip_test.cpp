// Save then load, per format, image type and compression: lossless forms
// come back bit for bit, JPEG-coded ones within a tolerance; the type and the
// resolution survive.
#include "test_support.h"

namespace {

using namespace imgtest;

// One case of the round trip: the image type saved, a TIFF compression code (0 passes no options,
// so the saver's defaults apply), the type the file must load back as, and the mean per-sample
// difference allowed. The name doubles as the test's name.
struct RoundTrip {
    const char* name;
    const char* ext;
    uint32_t type;
    int tiff_compression;  // 0: defaults
    // Differs from type where the format cannot keep it: a 1-bit page saved as JPEG comes back
    // grey, and a grey page saved with compression 4 comes back 1-bit.
    uint32_t loaded_type;
    double mean_tolerance;  // 0: exact; colour JPEG loses more on the page's
                            // sharp colour edges (chroma is subsampled)
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class SaveAndLoad : public ScratchTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(SaveAndLoad, GivesThePageBack) {
    const RoundTrip& c = GetParam();
    Image page = Synthetic(333, 250, c.type);
    std::string path = PathOf(std::string("page.") + c.ext);
    // The options are passed only when a compression is chosen; with nullptr every other case
    // exercises the saver's defaults.
    JzSaveOptions options{85, c.tiff_compression, 85};
    ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), 0, c.tiff_compression ? &options : nullptr,
                                    path.c_str()));

    int code = -1;
    ASSERT_EQ(0, JzImgFmt_GetImgFmtType(path.c_str(), &code));
    // Indexed by the detected format code, so code 1 must name a jpg file, 3 a png and so on. The
    // assertion before the lookup turns a failed detection (code 0) into a failure of its own
    // rather than a match against the empty slot.
    const std::string exts[] = {"", "jpg", "bmp", "png", "tif", "pdf", "ofd"};
    ASSERT_GT(code, 0);
    EXPECT_EQ(c.ext, exts[code]);

    JzImageInfo info{};
    // With no image handle requested, the call fills only info, so the header alone must already
    // give the size and the loaded type.
    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), code, &info, 0, 0, nullptr));
    EXPECT_EQ(333u, info.width);
    EXPECT_EQ(250u, info.height);
    EXPECT_EQ(c.loaded_type, info.type);

    JzImage raw = nullptr;
    // JZ_IMAGE_KEEP keeps the file's own type, so the check below sees what the reader produced
    // without any conversion.
    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), 0, nullptr, JZ_IMAGE_KEEP, JZ_ORIGIN_TOP, &raw));
    Image loaded(raw);
    ASSERT_EQ(c.loaded_type, Info(loaded.get()).type);
    // Synthetic pages carry 300 dpi by default, so every format must store and restore the
    // resolution.
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(loaded.get(), &xdpi, &ydpi);
    EXPECT_EQ(300u, xdpi);
    EXPECT_EQ(300u, ydpi);

    // Left empty when the types agree. Otherwise the original is cloned into the loaded type, so a
    // 1-bit page read back as grey is compared with its grey clone rather than with packed bits;
    // raw is reused for the clone.
    Image expected;
    if (c.loaded_type != c.type) {
        ASSERT_EQ(0, JzBase_CloneImage(page.get(), c.loaded_type, JZ_ORIGIN_TOP, &raw));
        expected.reset(raw);
    }
    double mean = 0;
    int worst = MaxDifference(expected ? expected.get() : page.get(), loaded.get(), &mean);
    // MaxDifference gives -1 when size or type differ, so a shape mismatch stops here before any
    // tolerance is checked.
    ASSERT_GE(worst, 0);
    // Lossless cases need every sample identical. Lossy ones are judged only on the mean, so a few
    // large local errors at hard edges are allowed.
    if (c.mean_tolerance == 0) {
        EXPECT_EQ(0, worst);
    } else {
        EXPECT_LE(mean, c.mean_tolerance);
    }
}

constexpr uint32_t BW = JZ_IMAGE_BW, GREY = JZ_IMAGE_GRAY, RGB = JZ_IMAGE_RGB;

// Compression codes are passed through as TIFF compression values: 1 none, 4 CCITT Group 4, 5 LZW,
// 7 JPEG. tif_jpeg_bw_stays_bw expects a 1-bit page asked for JPEG to come back 1-bit and exact.
INSTANTIATE_TEST_SUITE_P(
    Formats, SaveAndLoad,
    testing::Values(
        RoundTrip{"jpg_rgb", "jpg", RGB, 0, RGB, 6.0},
        RoundTrip{"jpg_grey", "jpg", GREY, 0, GREY, 3.0},
        RoundTrip{"jpg_bw_as_grey", "jpg", BW, 0, GREY, 8.0},
        RoundTrip{"bmp_rgb", "bmp", RGB, 0, RGB, 0}, RoundTrip{"bmp_grey", "bmp", GREY, 0, GREY, 0},
        RoundTrip{"bmp_bw", "bmp", BW, 0, BW, 0}, RoundTrip{"png_rgb", "png", RGB, 0, RGB, 0},
        RoundTrip{"png_grey", "png", GREY, 0, GREY, 0}, RoundTrip{"png_bw", "png", BW, 0, BW, 0},
        RoundTrip{"tif_default_rgb", "tif", RGB, 0, RGB, 0},
        RoundTrip{"tif_default_bw", "tif", BW, 0, BW, 0},
        RoundTrip{"tif_none_rgb", "tif", RGB, 1, RGB, 0},
        RoundTrip{"tif_none_bw", "tif", BW, 1, BW, 0},
        RoundTrip{"tif_lzw_grey", "tif", GREY, 5, GREY, 0},
        RoundTrip{"tif_lzw_bw", "tif", BW, 5, BW, 0}, RoundTrip{"tif_g4_bw", "tif", BW, 4, BW, 0},
        RoundTrip{"tif_g4_from_grey", "tif", GREY, 4, BW, 0},
        RoundTrip{"tif_jpeg_rgb", "tif", RGB, 7, RGB, 6.0},
        RoundTrip{"tif_jpeg_grey", "tif", GREY, 7, GREY, 3.0},
        RoundTrip{"tif_jpeg_bw_stays_bw", "tif", BW, 7, BW, 0},
        RoundTrip{"pdf_rgb", "pdf", RGB, 0, RGB, 6.0},
        RoundTrip{"pdf_grey", "pdf", GREY, 0, GREY, 3.0}, RoundTrip{"pdf_bw", "pdf", BW, 0, BW, 0},
        RoundTrip{"ofd_rgb", "ofd", RGB, 0, RGB, 6.0},
        RoundTrip{"ofd_grey", "ofd", GREY, 0, GREY, 3.0}, RoundTrip{"ofd_bw", "ofd", BW, 0, BW, 0}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

class LoadRequests : public ScratchTest {};

// A grey PNG is requested as RGB with a bottom origin. Row hides the origin, so the same y names
// the same page row in both images. The sampled rows are 0, 13, 26 and 39, and the columns 0, 9,
// ... 63.
TEST_F(LoadRequests, ConvertsTypeAndOrigin) {
    Image page = Synthetic(64, 40, GREY);
    std::string path = PathOf("grey.png");
    ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), JZ_FMT_PNG, nullptr, path.c_str()));
    JzImage raw = nullptr;
    JzImageInfo info{};
    // The info filled with the image reports the requested type and origin, not the file's.
    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), JZ_FMT_PNG, &info, RGB, JZ_ORIGIN_BOTTOM, &raw));
    Image colour(raw);
    EXPECT_EQ(RGB, info.type);
    EXPECT_EQ(uint32_t{JZ_ORIGIN_BOTTOM}, info.origin);
    for (uint32_t y = 0; y < 40; y += 13)
        for (uint32_t x = 0; x < 64; x += 9) {
            uint8_t g = Row(page.get(), y)[x];
            const uint8_t* c = Row(colour.get(), y) + x * 3;
            ASSERT_TRUE(c[0] == g && c[1] == g && c[2] == g) << x << "," << y;
        }
}

TEST_F(LoadRequests, RefusesAFormatCodeThatDoesNotMatchTheContent) {
    Image page = Synthetic(16, 16, RGB);
    std::string path = PathOf("actually_png.jpg");
    ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), JZ_FMT_PNG, nullptr, path.c_str()));
    int code = 0;
    JzImgFmt_GetImgFmtType(path.c_str(), &code);
    EXPECT_EQ(JZ_FMT_PNG, code) << "content decides, not the name";
    // Preset to a non-null value so the test can see the loader clear the output when it refuses.
    JzImage raw = reinterpret_cast<JzImage>(1);
    EXPECT_NE(0, JzImgFmt_LoadImage(path.c_str(), JZ_FMT_JPG, nullptr, 0, 1, &raw));
    EXPECT_EQ(nullptr, raw);
    // Neither info nor an image handle is requested, so the call has nothing to return and must
    // fail.
    EXPECT_NE(0, JzImgFmt_LoadImage(path.c_str(), 0, nullptr, 0, 1, nullptr));
}

// The region of interest is 20 x 20, yet the saved BMP must keep all 50 columns. Saving to an
// unknown extension or into a missing folder fails, and the unknown extension leaves no file
// behind.
TEST_F(LoadRequests, SavingIgnoresTheRegionAndNeedsAKnownExtension) {
    Image page = Synthetic(50, 30, RGB);
    JzRect part{10, 10, 20, 20};
    JzBase_SetImageROI(page.get(), &part);
    std::string path = PathOf("whole.bmp");
    ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), 0, nullptr, path.c_str()));
    JzImageInfo info{};
    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), 0, &info, 0, 0, nullptr));
    EXPECT_EQ(50u, info.width);
    EXPECT_NE(0, JzImgFmt_SaveImage(page.get(), 0, nullptr, PathOf("page.xyz").c_str()));
    EXPECT_NE(0,
              JzImgFmt_SaveImage(page.get(), 0, nullptr, PathOf("missing/dir/page.png").c_str()));
    EXPECT_FALSE(std::filesystem::exists(PathOf("page.xyz")));
}

// The buffer written unchanged to a file must load as a JPEG, and the 150 dpi given to Synthetic
// must survive in it.
TEST_F(LoadRequests, JpegBufferIsACompleteJpegFile) {
    Image page = Synthetic(120, 90, RGB, 150);
    JzBuffer buffer = nullptr;
    ASSERT_EQ(0, JzImgFmt_SaveJpegImageToBuffer(page.get(), nullptr, &buffer));
    std::string path = PathOf("buffer.bin");
    WriteFile(path, JzBase_GetBufferData(buffer), JzBase_GetBufferSize(buffer));
    JzBase_DestroyBuffer(buffer);
    JzImage raw = nullptr;
    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), JZ_FMT_JPG, nullptr, 0, 1, &raw));
    Image loaded(raw);
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(loaded.get(), &xdpi, &ydpi);
    EXPECT_EQ(150u, xdpi);
    double mean = 0;
    EXPECT_GE(MaxDifference(page.get(), loaded.get(), &mean), 0);
    EXPECT_LE(mean, 6.0) << "default quality 80 on a page of hard edges";
}

// Grey noise at quality 100 is about the largest JPEG a page can give; the
// encoder's fixed destination must hold it whole.
TEST_F(LoadRequests, NoiseAtQuality100CodesWhole) {
    constexpr uint32_t kSide = 512;
    JzImage raw = nullptr;
    ASSERT_EQ(0, JzBase_CreateImage(kSide, kSide, RGB, JZ_ORIGIN_TOP, &raw));
    Image noise(raw);
    // A linear congruential generator seeded with 1 gives the same noise on every run. Its top
    // byte goes into all three channels, so each pixel is grey.
    uint32_t state = 1;
    for (uint32_t y = 0; y < kSide; ++y) {
        uint8_t* row = Row(noise.get(), y);
        for (uint32_t x = 0; x < kSide; ++x) {
            state = state * 1103515245u + 12345u;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(state >> 24);
        }
    }
    JzSaveOptions best{100, 0, 100};
    JzBuffer buffer = nullptr;
    ASSERT_EQ(0, JzImgFmt_SaveJpegImageToBuffer(noise.get(), &best, &buffer));
    std::string path = PathOf("noise.jpg");
    const size_t size = JzBase_GetBufferSize(buffer);
    WriteFile(path, JzBase_GetBufferData(buffer), size);
    JzBase_DestroyBuffer(buffer);
    // Noise must code to more than a quarter of the raw size: 512 * 512 * 3 / 4 = 196608 bytes,
    // against 786432 raw.
    EXPECT_GT(size, size_t{kSide} * kSide * 3 / 4);

    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), JZ_FMT_JPG, nullptr, RGB, 1, &raw));
    Image loaded(raw);
    double mean = 0;
    EXPECT_GE(MaxDifference(noise.get(), loaded.get(), &mean), 0);
    EXPECT_LE(mean, 1.0) << "grey noise loses nothing to chroma subsampling at quality 100";
}

TEST_F(LoadRequests, UnknownResolutionIs200Dpi) {
    // A BMP with zero pixels-per-metre, as many tools write them.
    Image page = Synthetic(8, 8, GREY);
    std::string path = PathOf("nodpi.bmp");
    ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), 0, nullptr, path.c_str()));
    std::vector<uint8_t> bytes = ReadFile(path);
    // Bytes 38 to 45 are the horizontal and vertical pixels-per-metre fields of the BMP info
    // header, the same offsets BmpBytesAreExact reads.
    std::fill(bytes.begin() + 38, bytes.begin() + 46, 0);
    WriteFile(path, bytes.data(), bytes.size());
    JzImage raw = nullptr;
    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), 0, nullptr, 0, 1, &raw));
    Image loaded(raw);
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(loaded.get(), &xdpi, &ydpi);
    EXPECT_EQ(200u, xdpi);
    EXPECT_EQ(200u, ydpi);
}

}  // namespace

// The 1600 x 800 JPEG at 1/8 scale is 200 x 100. A cover of 201 x 100 is one column too wide for
// that, so 1/4 (400 x 200) is chosen. A PNG ignores the cover and loads whole.
TEST_F(LoadRequests, CoveringLoadDecodesAJpegAtTheSmallestScaleThatCovers) {
    Image page = Synthetic(1600, 800, RGB);
    std::string jpeg = PathOf("page.jpg"), png = PathOf("page.png");
    ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), JZ_FMT_JPG, nullptr, jpeg.c_str()));
    ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), JZ_FMT_PNG, nullptr, png.c_str()));
    struct Case {
        const std::string& path;
        uint32_t cover_w, cover_h, w, h;
    } cases[] = {
        {jpeg, 200, 100, 200, 100},     // 1/8
        {jpeg, 201, 100, 400, 200},     // 1/8 falls one pixel short: 1/4
        {jpeg, 100, 101, 400, 200},     // either side counts
        {jpeg, 1600, 800, 1600, 800},   // never smaller than asked
        {jpeg, 5000, 5000, 1600, 800},  // nor larger than the file
        {png, 10, 10, 1600, 800},       // other formats load whole
    };
    for (const Case& c : cases) {
        JzImage raw = nullptr;
        ASSERT_EQ(0, JzImgFmt_LoadImageCovering(c.path.c_str(), 0, c.cover_w, c.cover_h,
                                                JZ_IMAGE_KEEP, JZ_ORIGIN_TOP, &raw))
            << c.path << " " << c.cover_w;
        Image loaded(raw);
        EXPECT_EQ(c.w, Info(raw).width) << c.path << " " << c.cover_w << "x" << c.cover_h;
        EXPECT_EQ(c.h, Info(raw).height) << c.path << " " << c.cover_w << "x" << c.cover_h;
    }
    JzImage raw = nullptr;
    // A zero cover width is refused, and the output handle is cleared.
    EXPECT_NE(0, JzImgFmt_LoadImageCovering(jpeg.c_str(), 0, 0, 10, 0, 1, &raw));
    EXPECT_EQ(nullptr, raw);
}
