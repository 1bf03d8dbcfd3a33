/*
 * Checks JzImgProc_ImageDecontamination, which paints a colour either inside a rectangle or
 * outside it. The rectangle is clipped to the image first. The first test compares every pixel of
 * a 100 by 80 RGB image against the clipped area each case expects. The second runs outside mode
 * on all three types. The third covers writing into a separate target, the refused arguments, and
 * rectangles whose far edge would overflow an int.
 */
#include "JzImgProc.h"
#include "page_fixture.h"

namespace {

using imgtest::Image;
using imgtest::Row;

// The checks below expect the low byte first in the stored pixel: p[0] 255, p[1] 128, p[2] 0.
constexpr uint32_t kOrange = 0x0080FF;  // red 255, green 128, blue 0

struct Case {
    const char* name;
    int mode, x, y, w, h;
    int left, top, right, bottom;  // the filled area expected (clipped)
};

// Inside mode fills the clipped rectangle; outside mode fills the rest.
TEST(Decontamination, FillsClippedRectangle) {
    const Case cases[] = {
        {"inside", 1, 10, 20, 30, 40, 10, 20, 40, 60},
        {"inside, partly off the image", 1, 90, -10, 50, 30, 90, 0, 100, 20},
        {"inside, wholly off the image", 1, 200, 200, 5, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = pagetest::Plain(100, 80, JZ_IMAGE_RGB, 255);
        ASSERT_EQ(0, JzImgProc_ImageDecontamination(image.get(), image.get(), c.mode, c.x, c.y, c.w,
                                                    c.h, kOrange));
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const uint8_t* p = Row(image.get(), y) + x * 3;
                ASSERT_EQ(255, p[0]);
                ASSERT_EQ(in ? 128 : 255, p[1]) << x << "," << y;
                ASSERT_EQ(in ? 0 : 255, p[2]);
            }
    }
}

TEST(Decontamination, OutsideKeepsOnlyTheRectangle) {
    for (uint32_t type : {JZ_IMAGE_RGB, JZ_IMAGE_GRAY, JZ_IMAGE_BW}) {
        SCOPED_TRACE(type);
        Image image = pagetest::Plain(64, 48, type, 255);
        // Black outside, the clipped rectangle x 50..64, y 0..10 left white.
        ASSERT_EQ(0, JzImgProc_ImageDecontamination(image.get(), image.get(), 2, 50, -5, 100, 15,
                                                    0x000000));
        // Only 14 * 10 = 140 of the 3072 pixels stay white, so 2932 must be dark.
        EXPECT_EQ(64 * 48 - 14 * 10, pagetest::DarkPixels(image.get(), 0, 0, 64, 48));
        EXPECT_EQ(0, pagetest::DarkPixels(image.get(), 50, 0, 64, 10));
    }
}

TEST(Decontamination, SeparateDestinationAndRefusals) {
    Image source = pagetest::Plain(40, 30, JZ_IMAGE_GRAY, 200);
    Image target = pagetest::Plain(40, 30, JZ_IMAGE_GRAY, 0);
    ASSERT_EQ(
        0, JzImgProc_ImageDecontamination(source.get(), target.get(), 1, 0, 0, 10, 10, 0x000000));
    // The target started all black, yet only the 100 filled pixels may be dark. The call is
    // therefore expected to rewrite the target from the grey source before filling, and to leave
    // the source untouched.
    EXPECT_EQ(100, pagetest::DarkPixels(target.get(), 0, 0, 40, 30));
    EXPECT_EQ(0, pagetest::DarkPixels(source.get(), 0, 0, 40, 30));

    // The refusals cover a target one pixel wider than the source, mode 3, a zero width and null
    // images.
    Image other = pagetest::Plain(41, 30, JZ_IMAGE_GRAY, 0);
    EXPECT_NE(0, JzImgProc_ImageDecontamination(source.get(), other.get(), 1, 0, 0, 5, 5, 0));
    EXPECT_NE(0, JzImgProc_ImageDecontamination(source.get(), source.get(), 3, 0, 0, 5, 5, 0));
    EXPECT_NE(0, JzImgProc_ImageDecontamination(source.get(), source.get(), 1, 0, 0, 0, 5, 0));
    EXPECT_NE(0, JzImgProc_ImageDecontamination(nullptr, nullptr, 1, 0, 0, 5, 5, 0));
    // Huge rectangles are clipped, not overflowed.
    EXPECT_EQ(0, JzImgProc_ImageDecontamination(source.get(), source.get(), 1, INT32_MAX - 1,
                                                INT32_MAX - 1, INT32_MAX, INT32_MAX, 0));
    EXPECT_EQ(0, JzImgProc_ImageDecontamination(source.get(), source.get(), 1, INT32_MIN, INT32_MIN,
                                                INT32_MAX, INT32_MAX, 0));
    EXPECT_EQ(0, pagetest::DarkPixels(source.get(), 0, 0, 40, 30));
}

}  // namespace
