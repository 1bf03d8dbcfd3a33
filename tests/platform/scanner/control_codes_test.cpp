// jz_scanner_control codes.
#include <cstring>
#include <fstream>
#include <vector>

#include "test_driver.h"

namespace vscanner_test {
namespace {

// Fixture for jz_scanner_control tests on a device that is already open; handle_ comes from
// OpenDeviceTest.
class ControlTest : public OpenDeviceTest {
  protected:
    // Passes value as a four-byte in/out buffer, so a get fills value and a set reads it. The
    // control's status code is returned unchanged.
    int Word(unsigned int code, int32_t& value) {
        unsigned int len = sizeof value;
        return jz_scanner_control(handle_, code, &value, &len);
    }
};

TEST_F(ControlTest, WordControlsRoundTripAndCheckTheirRange) {
    // Each case is one getter/setter pair, with the value the device starts with, a value the
    // setter takes and a value it must refuse.
    struct Case {
        unsigned int get;
        unsigned int set;
        int32_t initial;
        int32_t accepted;
        int32_t refused;  // 0 when every value is accepted
    };
    const Case cases[] = {
        {JZ_SCANNER_CONTROL_GET_POWER_OFF_TIME, JZ_SCANNER_CONTROL_SET_POWER_OFF_TIME, 0, 5, 3},
        {JZ_SCANNER_CONTROL_GET_SLEEP_LEVEL, JZ_SCANNER_CONTROL_SET_SLEEP_LEVEL, 4, 7, 8},
        {JZ_SCANNER_CONTROL_GET_PAPER_TRIGGER, JZ_SCANNER_CONTROL_SET_PAPER_TRIGGER, 0, 1, 0},
        {JZ_SCANNER_CONTROL_GET_QUIET_MODE, JZ_SCANNER_CONTROL_SET_QUIET_MODE, 0, 1, 0},
    };
    for (const Case& c : cases) {
        int32_t value = -1;
        // std::hex prints the failing control code in hexadecimal.
        ASSERT_EQ(Word(c.get, value), JZ_SCANNER_OK) << std::hex << c.get;
        EXPECT_EQ(value, c.initial);
        value = c.accepted;
        EXPECT_EQ(Word(c.set, value), JZ_SCANNER_OK);
        // A refused set must leave the stored value alone, because the get below still expects the
        // accepted value. For example, the sleep level stays 7 after 8 is refused.
        if (c.refused) {
            value = c.refused;
            EXPECT_NE(Word(c.set, value), JZ_SCANNER_OK);
        }
        ASSERT_EQ(Word(c.get, value), JZ_SCANNER_OK);
        EXPECT_EQ(value, c.accepted);
    }
    // An unlisted code must be rejected with JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT even when both the
    // buffer and the length are null.
    EXPECT_EQ(jz_scanner_control(handle_, 0x0C0DE1FF, nullptr, nullptr),
              JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT);
}

TEST_F(ControlTest, PaperReadyFollowsTheFeeder) {
    int32_t ready = -1;
    ASSERT_EQ(Word(JZ_SCANNER_CONTROL_GET_PAPER_READY, ready), JZ_SCANNER_OK);
    EXPECT_EQ(ready, 1);
    // The control channel empties the feeder of the kFast device, which must change the reported
    // readiness from 1 to 0.
    ASSERT_EQ(Control(std::string("empty ") + kFast), "ok");
    ASSERT_EQ(Word(JZ_SCANNER_CONTROL_GET_PAPER_READY, ready), JZ_SCANNER_OK);
    EXPECT_EQ(ready, 0);
}

TEST_F(ControlTest, DeviceTextsUseTheTwoCallProtocol) {
    for (unsigned int code :
         {JZ_SCANNER_CONTROL_GET_SERIAL_NUMBER, JZ_SCANNER_CONTROL_GET_FIRMWARE_VERSION,
          JZ_SCANNER_CONTROL_GET_DRIVER_VERSION, JZ_SCANNER_CONTROL_GET_ROLLER_COUNT}) {
        // With a null buffer and zero length, the first call must report the needed size in len
        // and answer JZ_SCANNER_ERR_INSUFFICIENT_MEMORY.
        unsigned int len = 0;
        ASSERT_EQ(jz_scanner_control(handle_, code, nullptr, &len),
                  JZ_SCANNER_ERR_INSUFFICIENT_MEMORY);
        // The text needs at least one character plus the terminator.
        ASSERT_GT(len, 1u);
        // The four spare bytes are filled with 'x'. Without a terminator, strlen would run into
        // the filler and the check below would fail.
        std::vector<char> text(len + 4, 'x');
        ASSERT_EQ(jz_scanner_control(handle_, code, text.data(), &len), JZ_SCANNER_OK);
        // len counts the terminator, so a text "1.0" would give len 4.
        EXPECT_EQ(std::strlen(text.data()) + 1, len);
    }
}

TEST_F(ControlTest, ImageFormatAndToneCurveBlocksRoundTrip) {
    jz_scanner_image_format format{};
    unsigned int len = sizeof format;
    ASSERT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT, &format, &len),
              JZ_SCANNER_OK);
    EXPECT_EQ(format.format, 2);
    // Compression 5 is written back and must read back. The format field stays at 2, so the set is
    // valid.
    format.compression = 5;
    ASSERT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_SET_IMAGE_FORMAT, &format, &len),
              JZ_SCANNER_OK);
    jz_scanner_image_format read{};
    ASSERT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT, &read, &len),
              JZ_SCANNER_OK);
    EXPECT_EQ(read.compression, 5);
    // A format of 9 must be refused as an invalid parameter.
    format.format = 9;
    EXPECT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_SET_IMAGE_FORMAT, &format, &len),
              JZ_SCANNER_ERR_INVALID_PARAMETER);

    // len carries the full block size, and the same value serves the get, the set and the second
    // get.
    std::vector<uint8_t> curve(JZ_SCANNER_TONE_CURVE_SIZE);
    len = static_cast<unsigned int>(curve.size());
    ASSERT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_GET_TONE_CURVE, curve.data(), &len),
              JZ_SCANNER_OK);
    // Three 256-entry tables start at bytes 40, 296 and 552. In the first table, entry 200 holds
    // 200 until a curve is set.
    EXPECT_EQ(curve[40 + 200], 200);  // identity until set
    // Writes an inverted curve into all three tables, so entry i holds 255 - i (entry 200 becomes
    // 55). The bytes before offset 40 keep what the get returned.
    for (int i = 0; i < 256; ++i)
        curve[40 + i] = curve[296 + i] = curve[552 + i] = static_cast<uint8_t>(255 - i);
    ASSERT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_SET_TONE_CURVE, curve.data(), &len),
              JZ_SCANNER_OK);
    std::vector<uint8_t> back(JZ_SCANNER_TONE_CURVE_SIZE);
    ASSERT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_GET_TONE_CURVE, back.data(), &len),
              JZ_SCANNER_OK);
    // The whole block must come back byte for byte, including the bytes outside the tables.
    EXPECT_EQ(back, curve);
}

TEST_F(ControlTest, PaperSizeLookup) {
    struct Case {
        const char* name;
        unsigned int width;
        unsigned int height;
        int result;
    };
    // The two A4 names resolve to fixed sizes, the next two resolve to the sizes this device
    // reports (148 by 210 and 297 by 420), and an unknown name must fail.
    for (Case c : {Case{"A4", 210, 297, JZ_SCANNER_OK}, Case{"A4横向", 297, 210, JZ_SCANNER_OK},
                   Case{"匹配原始尺寸", 148, 210, JZ_SCANNER_OK},
                   Case{"最大扫描尺寸", 297, 420, JZ_SCANNER_OK},
                   Case{"A9", 0, 0, JZ_SCANNER_ERR_INVALID_PARAMETER}}) {
        unsigned int size = 0;
        // The name goes in as the buffer, and the size comes back packed into the length word.
        EXPECT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_GET_PAPER_SIZE,
                                     const_cast<char*>(c.name), &size),
                  c.result)
            << c.name;
        if (c.result == JZ_SCANNER_OK) {
            // The width is in the low 16 bits and the height in the high 16, so A4 gives 297 << 16
            // | 210.
            EXPECT_EQ(size & 0xFFFF, c.width) << c.name;
            EXPECT_EQ(size >> 16, c.height) << c.name;
        }
    }
}

// A 24-bit bottom-up BMP of a black square on white.
std::string WriteBmp(int width, int height) {
    // Rows are padded to a multiple of four bytes. For example, width 5 needs 15 bytes and gets
    // 16, while width 64 needs 192, which is already aligned.
    int stride = (width * 3 + 3) & ~3;
    // The file is 54 bytes of headers (14 for the file header, 40 for the info header) followed by
    // the pixels, all white at first. 64 by 48 gives 54 + 192 * 48 = 9270 bytes.
    std::vector<uint8_t> file(54 + static_cast<size_t>(stride) * height, 0xFF);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    // A positive height marks the rows as stored bottom-up.
    put32(18, width);
    put32(22, height);
    put16(26, 1);
    // 24 bits per pixel; the next field sets no compression.
    put16(28, 24);
    put32(30, 0);
    put32(34, static_cast<uint32_t>(stride * height));
    // These are the pixels-per-metre fields: 11811 × 0.0254 ≈ 300 dpi.
    put32(38, 11811);
    put32(42, 11811);
    put32(46, 0);
    put32(50, 0);
    // Blackens the middle half in both directions. For 64 by 48 that is columns 16 to 47 and rows
    // 12 to 35.
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            for (int c = 0; c < 3; ++c) file[54 + static_cast<size_t>(y) * stride + x * 3 + c] = 0;
    // The file is written at the path named by SCANHOST_VSCANNER_CONTROL, with ".bmp" appended.
    std::string path = std::string(std::getenv("SCANHOST_VSCANNER_CONTROL")) + ".bmp";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), file.size());
    return path;
}

TEST_F(ControlTest, ConversionGivesG4TiffOrOneBitBmp) {
    std::string path = WriteBmp(64, 48);
    struct Case {
        int compression;
        std::vector<std::vector<uint8_t>> magic;
    };
    // Compression 5 must yield a TIFF in either byte order, and compression 0 must yield a BMP.
    for (const Case& c : {Case{5, {{'I', 'I', 42, 0}, {'M', 'M', 0, 42}}}, Case{0, {{'B', 'M'}}}}) {
        jz_scanner_convert_request request{};
        request.src_format = 2;
        request.src_is_file = 1;
        request.path = path.c_str();
        request.path_length = static_cast<uint32_t>(path.size());
        request.dst_format = 2;
        request.dst_compression = c.compression;
        // The length pointer is null because the request carries its own sizes and receives result
        // and result_length.
        ASSERT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_CONVERT_IMAGE, &request, nullptr),
                  JZ_SCANNER_OK);
        ASSERT_NE(request.result, nullptr);
        // The result must be longer than any magic, so std::equal below reads only inside it.
        ASSERT_GT(request.result_length, 8u);
        bool matched = false;
        for (const auto& magic : c.magic)
            matched = matched || std::equal(magic.begin(), magic.end(), request.result);
        EXPECT_TRUE(matched) << c.compression;
        if (c.compression == 0) {
            uint16_t bits = 0;
            // Offset 28 of a BMP is the bits-per-pixel field, which must be 1 for a one-bit image.
            std::memcpy(&bits, request.result + 28, 2);
            EXPECT_EQ(bits, 1);
        }
        // Each result goes back to the driver through FREE_CONVERTED together with its length.
        unsigned int len = request.result_length;
        EXPECT_EQ(
            jz_scanner_control(handle_, JZ_SCANNER_CONTROL_FREE_CONVERTED, request.result, &len),
            JZ_SCANNER_OK);
    }
    // Only the path is set; a file that cannot be read must answer JZ_SCANNER_ERR_IO.
    jz_scanner_convert_request missing{};
    missing.src_is_file = 1;
    missing.path = "/nonexistent.bmp";
    EXPECT_EQ(jz_scanner_control(handle_, JZ_SCANNER_CONTROL_CONVERT_IMAGE, &missing, nullptr),
              JZ_SCANNER_ERR_IO);
}

TEST_F(ControlTest, OptionStatusNoticesAreAccepted) {
    int32_t value = 1;
    // Notices that option 7 is active with one master, option 5, whose value is 1. The test only
    // checks that the driver accepts the notice.
    jz_scanner_option_status_notice notice{};
    notice.option = 7;
    notice.active = 1;
    notice.count = 1;
    notice.masters[0] = {5, &value};
    EXPECT_EQ(
        jz_scanner_control(handle_, JZ_SCANNER_CONTROL_OPTION_STATUS_NOTICE, &notice, nullptr),
        JZ_SCANNER_OK);
}

}  // namespace
}  // namespace vscanner_test
