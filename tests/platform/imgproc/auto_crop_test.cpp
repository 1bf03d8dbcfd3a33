/*
 * Checks that auto-crop takes the page out of a scanned background and straightens it, for colour,
 * grey and one-bit pages. TextPage renders a 30-line page and pagetest::OnBackground places it,
 * turned, on a background. Crop then runs JzImgProc_ImageAutoCrop with one fixed argument set. The
 * results are judged by remaining skew, by size against the source page, and by BorderDark, which
 * counts dark pixels left in a thin frame.
 */
#include <cmath>

#include "JzImgProc.h"
#include "page_fixture.h"

namespace {

using imgtest::Image;
using imgtest::Info;

Image TextPage(uint32_t type) {
    pagetest::PageLayout layout;
    layout.dpi = 150;
    layout.font_pt = 11;
    for (int i = 0; i < 30; ++i)
        layout.lines.push_back("Line " + std::to_string(i) +
                               " of a letter that was fed into the scanner a little crooked.");
    return pagetest::RenderPage(layout, type);
}

// The result is wrapped even when the call fails and leaves out null, so callers test the Image
// itself with ASSERT_TRUE.
Image Crop(JzImage scan) {
    JzImage out = nullptr;
    EXPECT_EQ(0, JzImgProc_ImageAutoCrop(scan, 1, 1, 1, 0, 0, 0, 0, 1, &out));
    return Image(out);
}

// Dark pixels along the outermost rows and columns: background left over.
int BorderDark(JzImage image, int ring) {
    // The four strips do not overlap: the top and bottom strips span the full width, and the side
    // strips run only from ring to h - ring, so each corner pixel is counted once.
    JzImageInfo info = Info(image);
    int w = int(info.width), h = int(info.height);
    return pagetest::DarkPixels(image, 0, 0, w, ring) +
           pagetest::DarkPixels(image, 0, h - ring, w, h) +
           pagetest::DarkPixels(image, 0, ring, ring, h - ring) +
           pagetest::DarkPixels(image, w - ring, ring, w, h - ring);
}

TEST(AutoCrop, StraightensAndCutsOutSkewedPages) {
    Image page = TextPage(JZ_IMAGE_RGB);
    JzImageInfo pinfo = Info(page.get());
    // Both signs are tried so that turns to either side are covered.
    for (double angle : {-7.0, -5.0, -3.0, 3.0, 5.0, 7.0}) {
        SCOPED_TRACE(angle);
        Image scan = pagetest::OnBackground(page.get(), angle, 35, 40);
        Image result = Crop(scan.get());
        ASSERT_TRUE(result);
        JzImageInfo info = Info(result.get());
        EXPECT_EQ(JZ_IMAGE_RGB, info.type);
        EXPECT_NEAR(0.0, pagetest::MeasureSkew(result.get()), 0.3);
        // The width and height may differ from the source page by at most 1.5 percent each.
        EXPECT_NEAR(double(pinfo.width), info.width, pinfo.width * 0.015);
        EXPECT_NEAR(double(pinfo.height), info.height, pinfo.height * 0.015);
        // A two-pixel frame with no dark pixels means no background is left at the cut edges.
        EXPECT_EQ(0, BorderDark(result.get(), 2));
    }
}

TEST(AutoCrop, GreyAndOneBitPagesKeepTheirType) {
    for (uint32_t type : {JZ_IMAGE_GRAY, JZ_IMAGE_BW}) {
        SCOPED_TRACE(type);
        Image page = TextPage(type);
        // Each type is rendered directly rather than converted, then turned 4 degrees.
        Image scan = pagetest::OnBackground(page.get(), 4.0, 0, 30);
        Image result = Crop(scan.get());
        ASSERT_TRUE(result);
        EXPECT_EQ(type, Info(result.get()).type);
        EXPECT_NEAR(0.0, pagetest::MeasureSkew(result.get()), 0.3);
        EXPECT_EQ(0, BorderDark(result.get(), 2));
    }
}

TEST(AutoCrop, PageLevelWithBackgroundIsStraightenedByItsText) {
    Image page = TextPage(JZ_IMAGE_GRAY);
    Image scan = pagetest::OnBackground(page.get(), -4.0, 255, 20);
    Image result = Crop(scan.get());
    ASSERT_TRUE(result);
    // The result must keep the full width of the scan, so nothing is cut, yet its skew must still
    // come out near zero, which here can only be measured from the text lines.
    EXPECT_EQ(Info(scan.get()).width, Info(result.get()).width);
    EXPECT_NEAR(0.0, pagetest::MeasureSkew(result.get()), 0.3);
}

TEST(AutoCrop, StraightPageIsOnlyCut) {
    Image page = TextPage(JZ_IMAGE_RGB);
    Image scan = pagetest::OnBackground(page.get(), 0.0, 30, 25);
    Image result = Crop(scan.get());
    ASSERT_TRUE(result);
    // With no turn, only the cut is tested: each side must be within 6 pixels of the page, and
    // even a one-pixel frame must be free of background.
    EXPECT_NEAR(double(Info(page.get()).width), Info(result.get()).width, 6);
    EXPECT_NEAR(double(Info(page.get()).height), Info(result.get()).height, 6);
    EXPECT_EQ(0, BorderDark(result.get(), 1));
}

TEST(AutoCrop, TinyAndBadInput) {
    // Images of 1, 2 and 15 pixels a side must come back whole rather than fail.
    for (uint32_t side : {1u, 2u, 15u}) {
        Image tiny = pagetest::Plain(side, side, JZ_IMAGE_RGB, 9);
        Image result = Crop(tiny.get());
        ASSERT_TRUE(result) << side;
        EXPECT_EQ(side, Info(result.get()).width);
    }
    Image blank = pagetest::Plain(300, 400, JZ_IMAGE_GRAY, 255);
    Image same = Crop(blank.get());
    ASSERT_TRUE(same);
    EXPECT_EQ(300u, Info(same.get()).width);
    // out is primed with a non-null value, its own address, so the next check proves that a failed
    // call resets it to nullptr.
    JzImage out = reinterpret_cast<JzImage>(&out);
    EXPECT_NE(0, JzImgProc_ImageAutoCrop(nullptr, 1, 1, 1, 0, 0, 0, 0, 1, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_NE(0, JzImgProc_ImageAutoCrop(blank.get(), 1, 1, 1, 0, 0, 0, 0, 1, nullptr));
}

}  // namespace
