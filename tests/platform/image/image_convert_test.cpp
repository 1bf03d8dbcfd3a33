// Images over caller rows, and the conversions between the three types.
#include <gtest/gtest.h>

#include <vector>

#include "JzBaseImage.h"

namespace {

// Deleter that lets std::unique_ptr destroy a JzImage through JzBase_DestroyImage when an Image
// goes out of scope.
struct ImageCloser {
    void operator()(JzImage image) const { JzBase_DestroyImage(image); }
};
using Image = std::unique_ptr<JzImageObj, ImageCloser>;

TEST(Stride, RowsArePaddedToFourBytes) {
    struct Case {
        uint32_t width, type, stride;
    } cases[] = {{1, JZ_IMAGE_BW, 4},       {32, JZ_IMAGE_BW, 4},  {33, JZ_IMAGE_BW, 8},
                 {5, JZ_IMAGE_GRAY, 8},     {8, JZ_IMAGE_GRAY, 8}, {5, JZ_IMAGE_RGB, 16},
                 {2480, JZ_IMAGE_RGB, 7440}};
    // Stride is the row length in bytes rounded up to a multiple of 4. For example, 33 one-bit
    // pixels need 5 bytes and become 8, 5 colour pixels take 15 bytes and become 16, and 2480
    // colour pixels take 7440, already a multiple of 4.
    for (const Case& c : cases) {
        JzImage raw = nullptr;
        ASSERT_EQ(0, JzBase_CreateImage(c.width, 2, c.type, JZ_ORIGIN_TOP, &raw));
        Image image(raw);
        JzImageInfo info{};
        JzBase_GetImageInfo(image.get(), &info);
        EXPECT_EQ(c.stride, info.stride) << c.width << " type " << c.type;
        EXPECT_EQ(uint32_t{JZ_ORIGIN_TOP}, info.origin);
    }
}

TEST(FromData, SameTypeUsesTheCallersRowsInPlace) {
    // A scanner frame: 7 bytes per line for a 2-pixel RGB line (unpadded + 1).
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12, 0};
    // The fields are width, height, type, stride and origin. A 7-byte stride is accepted for
    // caller rows, although images made by CreateImage pad rows to 4 bytes.
    JzImageInfo info{2, 2, JZ_IMAGE_RGB, 7, JZ_ORIGIN_TOP};
    JzImage raw = nullptr;
    ASSERT_EQ(0, JzBase_CreateImageFromData(rows.data(), &info, nullptr, JZ_IMAGE_KEEP,
                                            JZ_ORIGIN_TOP, &raw));
    Image image(raw);
    uint8_t* data = nullptr;
    JzBase_GetImageData(image.get(), &data);
    // With the type kept and no region, the image points straight at the caller's vector, so the
    // vector must outlive the image.
    EXPECT_EQ(rows.data(), data);
    JzImageInfo got{};
    JzBase_GetImageInfo(image.get(), &got);
    EXPECT_EQ(7u, got.stride);
}

// The same 3-pixel picture (black, white, mid grey) in each type; converting
// any of them to colour gives the matching colour rows.
TEST(FromData, ConvertsGreyAndOneBitFramesToColour) {
    std::vector<uint8_t> grey = {0, 255, 128, 0};
    std::vector<uint8_t> bits = {0x80, 0, 0, 0};  // black, white, white
    struct Case {
        uint8_t* rows;
        uint32_t type;
        uint8_t third;
    } cases[] = {{grey.data(), JZ_IMAGE_GRAY, 128}, {bits.data(), JZ_IMAGE_BW, 255}};
    for (const Case& c : cases) {
        // Both frames are 3 pixels wide with a 4-byte stride. The third one-bit pixel is a clear
        // bit, so it becomes white (255), where the grey frame gives 128.
        JzImageInfo info{3, 1, c.type, 4, JZ_ORIGIN_TOP};
        JzImage raw = nullptr;
        ASSERT_EQ(0, JzBase_CreateImageFromData(c.rows, &info, nullptr, JZ_IMAGE_RGB, JZ_ORIGIN_TOP,
                                                &raw));
        Image image(raw);
        uint8_t* data = nullptr;
        JzBase_GetImageData(image.get(), &data);
        // A change of type needs a new buffer, so the data no longer points at the caller's rows.
        EXPECT_NE(c.rows, data);
        std::vector<uint8_t> want = {0, 0, 0, 255, 255, 255, c.third, c.third, c.third};
        EXPECT_EQ(want, std::vector<uint8_t>(data, data + 9)) << "type " << c.type;
    }
}

TEST(FromData, RefusesWhatCannotDescribeAFrame) {
    uint8_t rows[16] = {};
    JzImage raw = nullptr;
    // Type 0 is not an image type.
    JzImageInfo unknown{2, 2, 0, 8, JZ_ORIGIN_TOP};
    EXPECT_NE(
        0, JzBase_CreateImageFromData(rows, &unknown, nullptr, JZ_IMAGE_RGB, JZ_ORIGIN_TOP, &raw));
    // Four colour pixels need 12 bytes per row, more than the 8-byte stride.
    JzImageInfo narrow{4, 2, JZ_IMAGE_RGB, 8, JZ_ORIGIN_TOP};
    EXPECT_NE(
        0, JzBase_CreateImageFromData(rows, &narrow, nullptr, JZ_IMAGE_KEEP, JZ_ORIGIN_TOP, &raw));
    JzImageInfo fine{2, 2, JZ_IMAGE_GRAY, 8, JZ_ORIGIN_TOP};
    // The region ends at x 3, past the 2-pixel width.
    JzRect outside{0, 0, 3, 2};
    EXPECT_NE(
        0, JzBase_CreateImageFromData(rows, &fine, &outside, JZ_IMAGE_KEEP, JZ_ORIGIN_TOP, &raw));
    // raw stays null through all three refusals.
    EXPECT_EQ(nullptr, raw);
}

TEST(CloneType, ColourToGreyToOneBit) {
    uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 200, 200};
    JzImageInfo info{4, 1, JZ_IMAGE_RGB, 12, JZ_ORIGIN_TOP};
    JzImage raw = nullptr;
    ASSERT_EQ(0,
              JzBase_CreateImageFromData(rgb, &info, nullptr, JZ_IMAGE_KEEP, JZ_ORIGIN_TOP, &raw));
    Image colour(raw);
    ASSERT_EQ(0, JzBase_CloneImage(colour.get(), JZ_IMAGE_GRAY, JZ_ORIGIN_KEEP, &raw));
    Image grey(raw);
    uint8_t* g = nullptr;
    JzBase_GetImageData(grey.get(), &g);
    // BT.601 weights.
    EXPECT_NEAR(76, g[0], 1);
    // Pure red gives about 0.299 × 255 = 76, green 0.587 × 255 = 150 and blue 0.114 × 255 = 29.
    // The equal grey 200 maps to itself exactly.
    EXPECT_NEAR(150, g[1], 1);
    EXPECT_NEAR(29, g[2], 1);
    EXPECT_EQ(200, g[3]);
    ASSERT_EQ(0, JzBase_CloneImage(colour.get(), JZ_IMAGE_BW, JZ_ORIGIN_KEEP, &raw));
    Image bw(raw);
    uint8_t* b = nullptr;
    JzBase_GetImageData(bw.get(), &b);
    // The top four bits hold the four pixels in order, and a set bit is black. 0xA0 is 1010: red
    // (76) and blue (29) fall below the threshold, while green (150) and grey (200) do not.
    EXPECT_EQ(0xA0, b[0] & 0xF0)
        << "red and blue are darker than mid-grey, green and light grey are not";
}

}  // namespace
