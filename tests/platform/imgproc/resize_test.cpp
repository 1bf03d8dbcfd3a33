/*
 * Tests JzImgProc_ResizeImage by filling sources with the pagetest helpers and reading
 * destinations through Row and Info. Each destination is made beforehand with Plain, and its size
 * and type decide the output, so one call both scales and converts. It is pre-filled with a level
 * the checks would notice if left untouched.
 */
#include <cstring>

#include "JzImgProc.h"
#include "page_fixture.h"

namespace {

using imgtest::Image;
using imgtest::Info;
using imgtest::Row;

// Mean brightness over every pixel. A 1-bit set bit counts as 0 and a clear bit as 255. For RGB,
// only the green byte is read, which suits the neutral greys used here.
double MeanLevel(JzImage image) {
    JzImageInfo info = Info(image);
    double sum = 0;
    for (uint32_t y = 0; y < info.height; ++y)
        for (uint32_t x = 0; x < info.width; ++x)
            sum += info.type == JZ_IMAGE_BW ? ((Row(image, y)[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255)
                   : info.type == JZ_IMAGE_GRAY ? Row(image, y)[x]
                                                : Row(image, y)[x * 3 + 1];
    return sum / (double(info.width) * info.height);
}

// One-pixel black and white stripes, eight to a thumbnail pixel: sampling
// would give solid black or white (aliasing); averaging gives mid-grey.
TEST(Resize, DownscaleAveragesFineDetail) {
    for (uint32_t type : {JZ_IMAGE_RGB, JZ_IMAGE_GRAY, JZ_IMAGE_BW}) {
        SCOPED_TRACE(type);
        Image stripes = pagetest::Plain(1360, 1920, type, 255);
        // Row 0 is made all black, and then every odd x is made white. Its raw bytes are copied
        // down every row, which works for all three types alike.
        pagetest::FillRect(stripes.get(), 0, 0, 1360, 1, 0);
        for (int x = 1; x < 1360; x += 2) pagetest::FillRect(stripes.get(), x, 0, x + 1, 1, 255);
        for (uint32_t y = 1; y < 1920; ++y)
            std::memcpy(Row(stripes.get(), y), Row(stripes.get(), 0),
                        imgtest::Info(stripes.get()).stride);
        // 1360 / 170 = 8 and 1920 / 240 = 8, so each thumbnail pixel covers an 8 × 8 block that is
        // half black.
        Image thumb = pagetest::Plain(170, 240, JZ_IMAGE_GRAY, 0);
        ASSERT_EQ(0, JzImgProc_ResizeImage(stripes.get(), thumb.get(), 1));
        // A grid of every 17th row and 13th column is checked against a tolerance of 2 around 127.
        for (uint32_t y = 0; y < 240; y += 17)
            for (uint32_t x = 0; x < 170; x += 13) ASSERT_NEAR(127, Row(thumb.get(), y)[x], 2);
    }
}

TEST(Resize, KeepsPlacementAndConvertsTypes) {
    // A black square in the top-left quarter of a white page stays there.
    Image page = pagetest::Plain(1000, 800, JZ_IMAGE_RGB, 255);
    pagetest::FillRect(page.get(), 0, 0, 500, 400, 0);
    for (uint32_t type : {JZ_IMAGE_RGB, JZ_IMAGE_GRAY, JZ_IMAGE_BW}) {
        SCOPED_TRACE(type);
        Image small = pagetest::Plain(100, 80, type, 128);
        ASSERT_EQ(0, JzImgProc_ResizeImage(page.get(), small.get(), 1));
        // Scaling 1000 × 800 to 100 × 80 shrinks the 500 × 400 square to 50 × 40 = 2000 pixels,
        // all in the top-left. The 128 pre-fill is not counted, because DarkPixels counts strictly
        // below 128.
        EXPECT_EQ(40 * 50, pagetest::DarkPixels(small.get(), 0, 0, 100, 80));
        EXPECT_EQ(40 * 50, pagetest::DarkPixels(small.get(), 0, 0, 50, 40));
    }
    // A mid-grey page dithered to 1 bit keeps its mean level.
    Image grey = pagetest::Plain(900, 900, JZ_IMAGE_GRAY, 128);
    Image bw = pagetest::Plain(240, 240, JZ_IMAGE_BW, 255);
    ASSERT_EQ(0, JzImgProc_ResizeImage(grey.get(), bw.get(), 1));
    // For a 1-bit image the mean is the share of clear bits × 255. ±12 therefore asks for roughly
    // half white.
    EXPECT_NEAR(128, MeanLevel(bw.get()), 12);
}

TEST(Resize, ExtremeSizesAndBadHandles) {
    Image one = pagetest::Plain(1, 1, JZ_IMAGE_RGB, 77);
    Image big = pagetest::Plain(300, 200, JZ_IMAGE_RGB, 0);
    // Upscaling from one pixel and downscaling back to one must both keep level 77. Null handles
    // and a source equal to the destination must fail.
    ASSERT_EQ(0, JzImgProc_ResizeImage(one.get(), big.get(), 1));
    EXPECT_NEAR(77, MeanLevel(big.get()), 0.5);
    ASSERT_EQ(0, JzImgProc_ResizeImage(big.get(), one.get(), 1));
    EXPECT_EQ(77, Row(one.get(), 0)[0]);
    EXPECT_NE(0, JzImgProc_ResizeImage(nullptr, one.get(), 1));
    EXPECT_NE(0, JzImgProc_ResizeImage(one.get(), nullptr, 1));
    EXPECT_NE(0, JzImgProc_ResizeImage(one.get(), one.get(), 1));
}

}  // namespace
