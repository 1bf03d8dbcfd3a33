// Pages of the object face: how rows and headers are laid out in the store,
// when the store is memory or a file, and what the host reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "face/bitmap_layout.h"
#include "face/image_buffer.h"
#include "face/scanned_img.h"

namespace {

using namespace jzsane::face;
namespace fs = std::filesystem;

// Reads a little-endian 32-bit word. The top byte is widened to uint32_t before the 24-bit shift,
// because a byte of 0x80 or more shifted as int would overflow.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Lays the arguments out in SANE_Parameters order (format, last_frame, bytes_per_line,
// pixels_per_line, lines, depth), with last_frame set to 1.
SANE_Parameters params(SANE_Frame format, int depth, int pixels, int bytes, int lines) {
    return {format, 1, bytes, pixels, lines, depth};
}

class TempDir : public ::testing::Test {
  protected:
    // Each test gets a fresh directory from mkdtemp under the system temp path; TearDown removes
    // it and everything inside.
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "face-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

// Expected stride and header length for one parameter set, format word and header mode, plus the
// pixel offset for file headers.
struct LayoutCase {
    const char* name;
    SANE_Parameters params;
    int32_t format_word;
    int32_t mode;
    uint32_t stride;
    size_t header;
    uint32_t pixel_offset;  // file header only
};

TEST(BitmapLayout, StrideAndHeaderLengthPerFormatAndMode) {
    // Bitmap rows round up to 4 bytes: 3003 → 3004, 10 → 12, and a 20-pixel 1-bit row of 3 bytes →
    // 4. Headers are 14 file + 40 info bytes, plus a palette: 1024 bytes for 8-bit grey (1064, or
    // 1078 with the file header) or 8 bytes for 1-bit (48). Rows-only mode keeps the 12-byte grey
    // stride but leaves the 1-bit row at 3; format word 0 gives raw rows and no header.
    const LayoutCase cases[] = {
        {"colour 1001 px, file", params(SANE_FRAME_RGB, 8, 1001, 3003, 2), 2, kHeaderFile, 3004, 54,
         54},
        {"colour, info only", params(SANE_FRAME_RGB, 8, 1001, 3003, 2), 2, kHeaderInfoOnly, 3004,
         40, 0},
        {"grey with palette", params(SANE_FRAME_GRAY, 8, 10, 10, 2), 2, kHeaderInfoOnly, 12, 1064,
         0},
        {"grey file", params(SANE_FRAME_GRAY, 8, 10, 10, 2), 2, kHeaderFile, 12, 1078, 1078},
        {"1-bit with palette, padded", params(SANE_FRAME_GRAY, 1, 20, 3, 2), 2, kHeaderInfoOnly, 4,
         48, 0},
        {"grey rows only keep bitmap stride", params(SANE_FRAME_GRAY, 8, 10, 10, 2), 2, kHeaderNone,
         12, 0, 0},
        {"1-bit rows only", params(SANE_FRAME_GRAY, 1, 20, 3, 2), 2, kHeaderNone, 3, 0, 0},
        {"other format word", params(SANE_FRAME_RGB, 8, 1001, 3003, 2), 0, kHeaderFile, 3003, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stored_stride(c.params, c.format_word, c.mode), c.stride);
        const std::vector<uint8_t> header = bitmap_header(c.params, 300, c.format_word, c.mode);
        ASSERT_EQ(header.size(), c.header);
        // A file header starts with BM, holds the pixel offset at byte 10, and holds at byte 2 the
        // total size: two rows of the stride plus the header, e.g. 3004 × 2 + 54.
        if (c.mode == kHeaderFile && !header.empty()) {
            EXPECT_EQ(header[0], 'B');
            EXPECT_EQ(header[1], 'M');
            EXPECT_EQ(le32(header, 10), c.pixel_offset);
            EXPECT_EQ(le32(header, 2), c.stride * 2 + header.size());
        }
    }
}

TEST(BitmapLayout, InformationHeaderAndPalette) {
    const std::vector<uint8_t> grey =
        bitmap_header(params(SANE_FRAME_GRAY, 8, 10, 10, 7), 300, 2, kHeaderInfoOnly);
    // Width sits at byte 4, height at 8, planes at 12, bits per pixel at 14, and image size at 20,
    // here stride 12 × 7 rows.
    EXPECT_EQ(le32(grey, 0), 40u);
    EXPECT_EQ(le32(grey, 4), 10u);
    EXPECT_EQ(le32(grey, 8), 7u);  // positive: bottom-up
    EXPECT_EQ(grey[12] | grey[13] << 8, 1);
    EXPECT_EQ(grey[14] | grey[15] << 8, 8);
    EXPECT_EQ(le32(grey, 20), 12u * 7);
    EXPECT_EQ(le32(grey, 24), 11811u);  // 300 dpi in pixels per metre
    EXPECT_EQ(le32(grey, 28), 11811u);
    EXPECT_EQ(le32(grey, 40), 0u);
    // The grey palette is a ramp from black: entry n holds n in each colour byte, so entry 128 is
    // 0x808080.
    EXPECT_EQ(le32(grey, 40 + 4 * 128), 0x808080u);
    EXPECT_EQ(le32(grey, 40 + 4 * 255), 0xFFFFFFu);

    const std::vector<uint8_t> bw =
        bitmap_header(params(SANE_FRAME_GRAY, 1, 20, 3, 1), 200, 2, kHeaderInfoOnly);
    // The 1-bit palette has two entries, black then white.
    EXPECT_EQ(bw[14], 1);
    EXPECT_EQ(le32(bw, 40), 0u);
    EXPECT_EQ(le32(bw, 44), 0xFFFFFFu);

    const std::vector<uint8_t> colour =
        bitmap_header(params(SANE_FRAME_RGB, 8, 4, 12, 1), 200, 2, kHeaderInfoOnly);
    // 24-bit colour has no palette, so the header stays at 40 bytes.
    EXPECT_EQ(colour[14], 24);
    EXPECT_EQ(colour.size(), 40u);
}

using ImageBuffer = TempDir;

TEST_F(ImageBuffer, MemoryUpToTheLimitThenAFile) {
    // A size up to kMemoryLimit stays in memory and creates no file; one byte more sets up a file
    // of exactly that size.
    auto memory = image_buffer::create(at("small"), image_buffer::kMemoryLimit, false);
    ASSERT_TRUE(memory);
    EXPECT_TRUE(memory->in_memory());
    EXPECT_FALSE(fs::exists(at("small")));

    auto file = image_buffer::create(at("big"), image_buffer::kMemoryLimit + 1, false);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->in_memory());
    EXPECT_EQ(fs::file_size(at("big")), image_buffer::kMemoryLimit + 1);

    // An existing file at the path forces file storage even for 10 bytes, and the file is resized
    // to the requested size.
    std::ofstream(at("there")) << "old";
    auto existing = image_buffer::create(at("there"), 10, false);
    ASSERT_TRUE(existing);
    EXPECT_FALSE(existing->in_memory());
    EXPECT_EQ(fs::file_size(at("there")), 10u);

    // The last argument forces a file regardless of size.
    auto forced = image_buffer::create(at("forced"), 10, true);
    ASSERT_TRUE(forced);
    EXPECT_FALSE(forced->in_memory());
}

TEST_F(ImageBuffer, FileDataCrossesWindowsAndIsDeletedUnlessKept) {
    const uint64_t size = 5 * 4096 + 123;
    std::vector<uint8_t> data(size);
    // The i / 251 term keeps the pattern from repeating every 256 offsets, so a window at the
    // wrong offset would not compare equal.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    {
        auto buffer = image_buffer::create(at("f"), size, true);
        ASSERT_TRUE(buffer);
        ASSERT_TRUE(buffer->write(0, data.data(), size));
        // Small windows: every read spans several mappings at odd offsets.
        std::vector<uint8_t> back(size - 3000);
        uint64_t length = 4096;
        // window returns a pointer to the bytes at an offset and sets length to the span it
        // covers.
        const uint8_t* window = buffer->window(5000, length);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(length, 4096u);
        EXPECT_EQ(std::memcmp(window, data.data() + 5000, 4096), 0);
        ASSERT_TRUE(buffer->read(3000, back.data(), back.size()));
        EXPECT_EQ(std::memcmp(back.data(), data.data() + 3000, back.size()), 0);
        // A read that would run one byte past the end fails, and a window at the end gives null.
        EXPECT_FALSE(buffer->read(size - 1, back.data(), 2));
        length = 0;
        EXPECT_EQ(buffer->window(size, length), nullptr);
    }
    // Releasing the buffer deletes its file unless told otherwise.
    EXPECT_FALSE(fs::exists(at("f")));
    {
        auto kept = image_buffer::create(at("k"), 100, true);
        ASSERT_TRUE(kept);
        // Once kept, the file can be reopened by create with size 0, which takes its existing size
        // of 100 bytes.
        kept->set_delete_on_release(false);
    }
    EXPECT_TRUE(fs::exists(at("k")));
    auto reopened = image_buffer::create(at("k"), 0, false);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->size(), 100u);
}

TEST_F(ImageBuffer, UncreatableFileGivesNoBuffer) {
    // A path in a directory that does not exist gives no buffer, and so does size 0 when there is
    // no file to reopen.
    EXPECT_FALSE(image_buffer::create(at("missing/dir/f"), 10, true));
    EXPECT_FALSE(image_buffer::create(at("absent"), 0, false));
}

using ScannedImg = TempDir;

// A driver page: parameters and row bytes, with event() wrapping them in the sane_image a driver
// callback passes. The image points into rows, so the Page must outlive its use.
struct Page {
    SANE_Parameters params;
    std::vector<uint8_t> rows;
    sane_image event() {
        sane_image image{};
        image.header = params;
        image.data = rows.data();
        return image;
    }
};

// Two rows of two colour pixels: row 0 = (1,2,3)(4,5,6), row 1 = (7,8,9)(10,11,12).
Page colour_page() {
    return {params(SANE_FRAME_RGB, 8, 2, 6, 2), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
}

// Copies the whole stored image, header included, into a vector and expects the copy to report 0.
std::vector<uint8_t> all_data(IScanImg& img) {
    std::vector<uint8_t> out(img.data_size());
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(img.copy_data(out.data(), &length, 0, 0), 0);
    return out;
}

TEST_F(ScannedImg, BitmapRowsAreBottomUpAndBgr) {
    Page page = colour_page();
    page_layout layout;
    layout.header_mode = kHeaderFile;
    auto* img = new scanned_img(page.event(), nullptr, layout, at("img_00001.bmp"));
    EXPECT_EQ(img->header_size(), 54);
    EXPECT_EQ(img->stride(), 8);
    EXPECT_EQ(img->bits_per_pixel(), 24);
    EXPECT_EQ(img->channels(), 3);
    ASSERT_EQ(img->data_size(), 54u + 16);
    const std::vector<uint8_t> data = all_data(*img);
    const std::vector<uint8_t> rows(data.begin() + 54, data.end());
    // Colour rows of 6 bytes pad to a stride of 8. Storage runs bottom row first with each pixel
    // as blue, green, red, so row 1's (7,8,9) becomes 9,8,7.
    EXPECT_EQ(rows, (std::vector<uint8_t>{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}));
    EXPECT_STREQ(img->file_path(), "");  // small pages stay in memory
    // release returns the references left; 0 means the page is gone.
    EXPECT_EQ(img->release(), 0);
}

TEST_F(ScannedImg, RowsOnlyModeKeepsDriverOrder) {
    Page page = colour_page();
    page_layout layout;
    layout.header_mode = kHeaderNone;
    auto* img = new scanned_img(page.event(), nullptr, layout, at("img_00001.bmp"));
    EXPECT_EQ(img->header_size(), 0);
    // Rows-only mode keeps top-down RGB order but still pads each row to 8 bytes.
    EXPECT_EQ(all_data(*img),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
    img->release();
}

TEST_F(ScannedImg, OneBitRowsTurnToBitmapPolarity) {
    // The driver's 1 is black; the bitmap palette has black at index 0.
    Page page{params(SANE_FRAME_GRAY, 1, 8, 1, 1), {0xF0}};
    // The default page_layout gives the 40-byte info header and 8-byte palette. The 1-byte row,
    // padded to 4, therefore starts at 48, and 0xF0 is inverted to 0x0F.
    auto* img = new scanned_img(page.event(), nullptr, page_layout{}, at("img_00001.bmp"));
    const std::vector<uint8_t> data = all_data(*img);
    ASSERT_EQ(data.size(), 48u + 4);
    EXPECT_EQ(data[48], 0x0F);
    img->release();
}

TEST_F(ScannedImg, CopyResultsAndWindows) {
    Page page = colour_page();
    auto* img = new scanned_img(page.event(), nullptr, page_layout{}, at("img_00001.bmp"));
    const uint32_t size = static_cast<uint32_t>(img->data_size());
    std::vector<uint8_t> out(size + 10);
    struct {
        uint32_t offset;
        uint32_t asked;
        int result;
        uint32_t copied;
    } cases[] = {
        {0, size, 0, size}, {4, size, 268, size - 4}, {size, 1, 268, 0}, {size + 5, 1, 268, 0}};
    // copy_data reports 0 when it copies all that was asked. It reports 268 when it copies fewer
    // bytes, or none because the offset is at or past the end, and 256 when given no length
    // pointer.
    for (const auto& c : cases) {
        uint32_t length = c.asked;
        EXPECT_EQ(img->copy_data(out.data(), &length, c.offset, 0), c.result) << c.offset;
        EXPECT_EQ(length, c.copied) << c.offset;
    }
    EXPECT_EQ(img->copy_data(out.data(), nullptr, 0, 0), 256);
    uint32_t length = 0;
    // With the default 40-byte header, offset 40 is the first pixel byte: the blue of the first
    // pixel of the bottom row.
    const uint8_t* window = img->data_window(40, 0, &length);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(length, size - 40);
    EXPECT_EQ(window[0], 9);  // the bottom row comes first, blue first
    img->release();

    // A page of zero lines stores nothing: copy reports 266 and no window is given.
    sane_image empty{};
    empty.header = params(SANE_FRAME_GRAY, 8, 0, 0, 0);
    auto* none = new scanned_img(empty, nullptr, page_layout{}, at("img_00002.bmp"));
    EXPECT_EQ(none->data_size(), 0u);
    length = 4;
    EXPECT_EQ(none->copy_data(out.data(), &length, 0, 0), 266);
    EXPECT_EQ(none->data_window(0, 0, &length), nullptr);
    none->release();
}

TEST_F(ScannedImg, KeptFileSurvivesRelease) {
    Page page = colour_page();
    // A file already at the path sends the page to a file even when small.
    for (const bool keep : {false, true}) {
        const std::string path = at(keep ? "kept.bmp" : "dropped.bmp");
        std::ofstream(path) << "x";
        auto* img = new scanned_img(page.event(), nullptr, page_layout{}, path);
        EXPECT_EQ(std::string(img->file_path()), path);
        img->keep_file(keep);
        img->add_ref();
        EXPECT_EQ(img->release(), 1);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(img->release(), 0);
        EXPECT_EQ(fs::exists(path), keep);
    }
}

}  // namespace
