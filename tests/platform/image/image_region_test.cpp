// Regions: what SetImageROI accepts, and how clone and copy use regions.
#include <gtest/gtest.h>

#include <cstring>

#include "JzBaseImage.h"

namespace {

// Deleter so that the Image alias frees its image through JzBase_DestroyImage.
struct ImageCloser {
    void operator()(JzImage image) const { JzBase_DestroyImage(image); }
};
using Image = std::unique_ptr<JzImageObj, ImageCloser>;

// Creates an image and records a failed creation as a test failure. In that case the returned
// Image holds null.
Image Make(uint32_t w, uint32_t h, uint32_t type, uint32_t origin = JZ_ORIGIN_TOP) {
    JzImage image = nullptr;
    EXPECT_EQ(0, JzBase_CreateImage(w, h, type, origin, &image));
    return Image(image);
}

// Grey image whose pixel (x, y) holds x + 10 y, written in picture order.
Image Numbered(uint32_t w, uint32_t h, uint32_t origin = JZ_ORIGIN_TOP) {
    Image image = Make(w, h, JZ_IMAGE_GRAY, origin);
    JzImageInfo info{};
    uint8_t* data = nullptr;
    JzBase_GetImageInfo(image.get(), &info);
    JzBase_GetImageData(image.get(), &data);
    for (uint32_t y = 0; y < h; ++y) {
        // For a bottom-origin image, picture row y is stored at memory row h - 1 - y, so values
        // follow the picture rather than memory. In a 6x5 bottom image, pixel (2, 1), which holds
        // 12, lands in memory row 3.
        uint32_t row = origin == JZ_ORIGIN_TOP ? y : h - 1 - y;
        for (uint32_t x = 0; x < w; ++x)
            data[row * info.stride + x] = static_cast<uint8_t>(x + 10 * y);
    }
    return image;
}

// Reads a grey pixel in picture coordinates using the image's own origin and stride, so images of
// either origin can be compared directly.
uint8_t GreyAt(JzImage image, uint32_t x, uint32_t y) {
    JzImageInfo info{};
    uint8_t* data = nullptr;
    JzBase_GetImageInfo(image, &info);
    JzBase_GetImageData(image, &data);
    uint32_t row = info.origin == JZ_ORIGIN_TOP ? y : info.height - 1 - y;
    return data[row * info.stride + x];
}

bool SameRect(const JzRect& a, const JzRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One region to try on an 8x6 image, and whether SetImageROI should accept it.
struct RegionCase {
    JzRect rect;
    bool accepted;
};

class SetRegion : public testing::TestWithParam<RegionCase> {};

TEST_P(SetRegion, AcceptsOnlyNonEmptyRegionsInsideTheImage) {
    Image image = Make(8, 6, JZ_IMAGE_GRAY);
    const RegionCase& c = GetParam();
    // Right and bottom are exclusive, so {7, 5, 8, 6} is the single corner pixel and is accepted.
    // A right of 9, a bottom of 7, a negative left or top, left equal to right, top below bottom,
    // or a left at the width is refused.
    EXPECT_EQ(c.accepted, JzBase_SetImageROI(image.get(), &c.rect) == 0);
    JzRect now{};
    ASSERT_EQ(0, JzBase_GetImageROI(image.get(), &now));
    // A refused region leaves the fresh image's whole-image region, {0, 0, 8, 6}.
    EXPECT_TRUE(SameRect(now, c.accepted ? c.rect : JzRect{0, 0, 8, 6}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetRegion,
    testing::Values(RegionCase{{0, 0, 8, 6}, true}, RegionCase{{2, 1, 5, 4}, true},
                    RegionCase{{7, 5, 8, 6}, true}, RegionCase{{0, 0, 9, 6}, false},
                    RegionCase{{0, 0, 8, 7}, false}, RegionCase{{-1, 0, 4, 4}, false},
                    RegionCase{{0, -1, 4, 4}, false}, RegionCase{{3, 0, 3, 4}, false},
                    RegionCase{{0, 4, 4, 2}, false}, RegionCase{{8, 0, 9, 6}, false}));

TEST(Region, WholeImageUntilSetAndAfterReset) {
    Image image = Make(5, 3, JZ_IMAGE_RGB);
    JzRect r{};
    JzBase_GetImageROI(image.get(), &r);
    EXPECT_TRUE(SameRect(r, JzRect{0, 0, 5, 3}));
    JzRect part{1, 1, 3, 2};
    ASSERT_EQ(0, JzBase_SetImageROI(image.get(), &part));
    JzRect refused{0, 0, 6, 3};
    EXPECT_NE(0, JzBase_SetImageROI(image.get(), &refused));
    JzBase_GetImageROI(image.get(), &r);
    EXPECT_TRUE(SameRect(r, part)) << "a refused region leaves the old one";
    // Resetting returns to the whole image, the same as never having set a region.
    JzBase_ResetImageROI(image.get());
    JzBase_GetImageROI(image.get(), &r);
    EXPECT_TRUE(SameRect(r, JzRect{0, 0, 5, 3}));
}

TEST(Clone, TakesTheRegionKeepsResolutionAndHasNoRegion) {
    for (uint32_t origin : {uint32_t{JZ_ORIGIN_TOP}, uint32_t{JZ_ORIGIN_BOTTOM}}) {
        Image src = Numbered(6, 5, origin);
        JzBase_SetImageResolution(src.get(), 300, 150);
        // Columns 1 to 3 and rows 2 to 4 give a 3x3 clone whose pixel (0, 0) holds source (1, 2),
        // value 21.
        JzRect part{1, 2, 4, 5};
        ASSERT_EQ(0, JzBase_SetImageROI(src.get(), &part));
        JzImage raw = nullptr;
        // KEEP for both type and origin copies the grey type and whichever origin this round uses.
        ASSERT_EQ(0, JzBase_CloneImage(src.get(), JZ_IMAGE_KEEP, JZ_ORIGIN_KEEP, &raw));
        Image clone(raw);
        JzImageInfo info{};
        JzBase_GetImageInfo(clone.get(), &info);
        EXPECT_EQ(3u, info.width);
        EXPECT_EQ(3u, info.height);
        EXPECT_EQ(uint32_t{JZ_IMAGE_GRAY}, info.type);
        EXPECT_EQ(origin, info.origin);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(GreyAt(src.get(), x + 1, y + 2), GreyAt(clone.get(), x, y));
        uint32_t xdpi = 0, ydpi = 0;
        JzBase_GetImageResolution(clone.get(), &xdpi, &ydpi);
        EXPECT_EQ(300u, xdpi);
        EXPECT_EQ(150u, ydpi);
        JzRect r{};
        JzBase_GetImageROI(clone.get(), &r);
        // The clone's region is its whole area, not the source's region.
        EXPECT_TRUE(SameRect(r, JzRect{0, 0, 3, 3}));
    }
}

TEST(Clone, ChangesOriginWithoutTurningThePicture) {
    Image src = Numbered(4, 3, JZ_ORIGIN_TOP);
    JzImage raw = nullptr;
    // The clone has the opposite origin, so its memory order is flipped while picture coordinates
    // still read the same values.
    ASSERT_EQ(0, JzBase_CloneImage(src.get(), JZ_IMAGE_KEEP, JZ_ORIGIN_BOTTOM, &raw));
    Image clone(raw);
    uint8_t* data = nullptr;
    JzBase_GetImageData(clone.get(), &data);
    // In a 3-row picture, the first memory row of a bottom-origin image is picture row 2, whose
    // first pixel is 20.
    EXPECT_EQ(GreyAt(src.get(), 0, 2), data[0]) << "bottom row first in memory";
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(GreyAt(src.get(), 3, y), GreyAt(clone.get(), 3, y));
}

TEST(Copy, RegionToRegionOfTheSameSizeOnly) {
    Image src = Numbered(6, 4);
    Image dst = Make(10, 8, JZ_IMAGE_GRAY, JZ_ORIGIN_BOTTOM);
    uint8_t* data = nullptr;
    JzImageInfo info{};
    JzBase_GetImageData(dst.get(), &data);
    JzBase_GetImageInfo(dst.get(), &info);
    // Filling dst with 0xEE marks every pixel the copy must leave alone.
    std::memset(data, 0xEE, size_t{info.stride} * info.height);

    // Both regions are 3x2, so the copy is allowed. dst has a bottom origin and src a top origin,
    // so rows must be matched by picture position, not memory position.
    JzRect from{2, 1, 5, 3};
    JzRect to{6, 5, 9, 7};
    JzBase_SetImageROI(src.get(), &from);
    JzBase_SetImageROI(dst.get(), &to);
    ASSERT_EQ(0, JzBase_CopyImage(src.get(), dst.get()));
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 10; ++x) {
            bool inside = x >= 6 && x < 9 && y >= 5 && y < 7;
            // Destination (6, 5) corresponds to source (2, 1), an offset of 4 in each direction,
            // so it must hold 2 + 10 = 12.
            uint8_t want = inside ? GreyAt(src.get(), x - 4, y - 4) : 0xEE;
            EXPECT_EQ(want, GreyAt(dst.get(), x, y)) << x << "," << y;
        }
    }
    JzRect other{0, 0, 4, 2};
    JzBase_SetImageROI(dst.get(), &other);
    // The 4x2 destination region differs in size from the 3x2 source region, so the copy is
    // refused.
    EXPECT_NE(0, JzBase_CopyImage(src.get(), dst.get()));
}

TEST(Copy, OneBitRegionsAtBitOffsets) {
    // 21 one-bit pixels fit in 3 bytes padded to a 4-byte stride. The 30-pixel destination also
    // uses 4 bytes per row.
    Image src = Make(21, 3, JZ_IMAGE_BW);
    Image dst = Make(30, 3, JZ_IMAGE_BW);
    uint8_t *s = nullptr, *d = nullptr;
    JzImageInfo si{}, di{};
    JzBase_GetImageData(src.get(), &s);
    JzBase_GetImageData(dst.get(), &d);
    JzBase_GetImageInfo(src.get(), &si);
    JzBase_GetImageInfo(dst.get(), &di);
    // Every source byte, padding included, gets a varied pattern so that a shifted or misaligned
    // copy shows up.
    for (uint32_t i = 0; i < si.stride * 3; ++i) s[i] = static_cast<uint8_t>(i * 37 + 11);
    std::memset(d, 0, size_t{di.stride} * 3);
    // Seventeen pixels starting at source x 3 go to destination x 11, a shift of 8 bits. Neither
    // edge lies on a byte boundary, so the partial bytes at both ends must keep the zero bits
    // around the region.
    JzRect from{3, 0, 20, 3}, to{11, 0, 28, 3};
    JzBase_SetImageROI(src.get(), &from);
    JzBase_SetImageROI(dst.get(), &to);
    ASSERT_EQ(0, JzBase_CopyImage(src.get(), dst.get()));
    // Reads bit x of a row, counting from the most significant bit of each byte.
    auto bit = [](const uint8_t* row, uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; };
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 30; ++x) {
            int want = x >= 11 && x < 28 ? bit(s + y * si.stride, x - 8) : 0;
            EXPECT_EQ(want, bit(d + y * di.stride, x)) << x << "," << y;
        }
}

TEST(Create, RefusesBadRequests) {
    // The handle starts non-null so the test can see a failed create reset it to null.
    JzImage image = reinterpret_cast<JzImage>(1);
    EXPECT_NE(0, JzBase_CreateImage(0, 10, JZ_IMAGE_RGB, JZ_ORIGIN_TOP, &image));
    EXPECT_EQ(nullptr, image);
    EXPECT_NE(0, JzBase_CreateImage(10, 10, 3, JZ_ORIGIN_TOP, &image));
    EXPECT_NE(0, JzBase_CreateImage(10, 10, JZ_IMAGE_RGB, 7, &image));
    // 100000 x 100000 colour pixels would need about 30 GB and must be refused.
    EXPECT_NE(0, JzBase_CreateImage(100000, 100000, JZ_IMAGE_RGB, JZ_ORIGIN_TOP, &image));
    Image ok = Make(10, 10, JZ_IMAGE_RGB);
    // A zero resolution is refused.
    EXPECT_NE(0, JzBase_SetImageResolution(ok.get(), 0, 300));
}

}  // namespace
