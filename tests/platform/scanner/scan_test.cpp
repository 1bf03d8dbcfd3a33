// Scans in both delivery modes, their failures and the page options.
#include <chrono>
#include <thread>
#include <vector>

#include "test_driver.h"

namespace vscanner_test {
namespace {

using namespace std::chrono_literals;

// The defaulted == lets whole vectors of sizes be compared with EXPECT_EQ.
struct Size {
    int width;
    int height;
    bool operator==(const Size&) const = default;
};

// Collects the sizes of the IMAGE_OK events in the order the recorder holds them.
std::vector<Size> ImageSizes() {
    std::vector<Size> sizes;
    for (const Event& event : Recorder::Instance().Of(JZ_SCANNER_EVENT_IMAGE_OK))
        sizes.push_back({event.image.pixels_per_line, event.image.lines});
    return sizes;
}

// Clears earlier events, starts with no extra arguments and waits for SCAN_FINISHED, so each call
// sees only its own scan.
void Scan(SCANNERHANDLE handle) {
    Recorder::Instance().Clear();
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_SCAN_FINISHED));
}

TEST_F(DriverTest, A4At300DpiIs2480By3508InEveryColourMode) {
    SCANNERHANDLE handle = OpenDevice(kFast);
    ASSERT_EQ(SetText(handle, "纸张尺寸", "A4"), JZ_SCANNER_OK);
    ASSERT_EQ(SetInt(handle, "分辨率", 300), JZ_SCANNER_OK);
    ASSERT_EQ(SetText(handle, "扫描页面", "单面"), JZ_SCANNER_OK);
    // One side and a set count, so each scan yields a single page.
    ASSERT_EQ(SetText(handle, "扫描张数", "扫描指定张数"), JZ_SCANNER_OK);
    struct Case {
        const char* mode;
        int format;
        int depth;
        int bytes_per_line;
    };
    // Each of the 2480 pixels takes 3 bytes in 24-bit colour (7440 bytes), 1 byte in grey (2480)
    // and 1 bit in black-and-white (2480 / 8 = 310).
    for (Case c :
         {Case{"24位彩色", 1, 8, 7440}, Case{"256级灰度", 0, 8, 2480}, Case{"黑白", 0, 1, 310}}) {
        ASSERT_EQ(SetText(handle, "颜色模式", c.mode), JZ_SCANNER_OK);
        int32_t expected[6];
        // Asks for six 32-bit values, 24 bytes, before the scan starts.
        ASSERT_EQ(jz_scanner_get_img_info(handle, expected, 24), JZ_SCANNER_OK);
        Scan(handle);
        std::vector<Event> images = Recorder::Instance().Of(JZ_SCANNER_EVENT_IMAGE_OK);
        ASSERT_EQ(images.size(), 1u) << c.mode;
        const jz_scanner_image& image = images[0].image;
        // 210 mm at 300 dpi is 210 / 25.4 × 300 ≈ 2480.3, rounded to 2480; 297 mm gives ≈ 3507.9,
        // rounded to 3508.
        EXPECT_EQ(image.pixels_per_line, 2480);
        EXPECT_EQ(image.lines, 3508);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.depth, c.depth);
        EXPECT_EQ(image.bytes_per_line, c.bytes_per_line);
        EXPECT_EQ(image.last_frame, 1);
        // Uses the same order get_img_info fills: format, 1, bytes per line, pixels per line,
        // lines, depth.
        int32_t seen[6] = {image.format,          1,           image.bytes_per_line,
                           image.pixels_per_line, image.lines, image.depth};
        EXPECT_TRUE(std::equal(seen, seen + 6, expected))
            << "get_img_info before the scan predicts the image";
    }
    jz_scanner_close(handle, 1);
}

TEST_F(DriverTest, StartRefusesAnOpenCoverAndAnEmptyFeeder) {
    SCANNERHANDLE handle = OpenDevice(kFast);
    ASSERT_EQ(Control(std::string("cover ") + kFast + " open"), "ok");
    // Start must refuse the open cover. The cover is closed before the empty feeder is tested, so
    // the next refusal is for the paper alone.
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_ERR_DEVICE_COVER_OPENNED);
    ASSERT_EQ(Control(std::string("cover ") + kFast + " closed"), "ok");
    ASSERT_EQ(Control(std::string("empty ") + kFast), "ok");
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_ERR_DEVICE_NO_PAPER);
    // Refused starts must emit no events.
    EXPECT_TRUE(Recorder::Instance().Events().empty());
    jz_scanner_close(handle, 1);
}

TEST_F(DriverTest, SkipBlankDropsTheBlankBacksOnly) {
    SCANNERHANDLE handle = OpenDevice(kBlankBacks);
    Scan(handle);
    // Without skipping, the four images include the blank backs.
    EXPECT_EQ(ImageSizes().size(), 4u) << "duplex keeps blank backs";
    // Each scan uses up the feeder, so two sheets are loaded again before the next scan.
    ASSERT_EQ(Control(std::string("paper ") + kBlankBacks + " 2"), "ok");
    ASSERT_EQ(SetText(handle, "扫描页面", "跳过空白页（通用）"), JZ_SCANNER_OK);
    Scan(handle);
    EXPECT_EQ(ImageSizes().size(), 2u);
    ASSERT_EQ(Control(std::string("paper ") + kBlankBacks + " 2"), "ok");
    // With 对折 each of the two images is twice the A6 width: 826 by 583.
    ASSERT_EQ(SetText(handle, "扫描页面", "对折"), JZ_SCANNER_OK);
    Scan(handle);
    const Size a6{413, 583};  // 105 x 148 mm at 100 dpi
    EXPECT_EQ(ImageSizes(),
              (std::vector<Size>{{2 * a6.width, a6.height}, {2 * a6.width, a6.height}}));
    jz_scanner_close(handle, 1);
}

TEST_F(DriverTest, DirectionSplitAndAreaShapeTheImage) {
    const Size a6{413, 583};
    struct Case {
        const char* option;
        const char* value;
        std::vector<Size> sizes;
    };
    // At 100 dpi A6 is 413 by 583. A turn of 90° swaps the two dimensions, and 180° keeps them.
    const Case cases[] = {
        {"文稿方向", "0°", {a6}},
        {"文稿方向", "90°", {{a6.height, a6.width}}},
        {"文稿方向", "180°", {a6}},
        {"文稿方向", "自动文本方向识别", {{a6.height, a6.width}}},  // undoes the 90° content turn
        {"图像拆分", nullptr, {{206, 583}, {207, 583}}},
        {"纸张尺寸", "A4", {{827, 1169}}},
    };
    for (const Case& c : cases) {
        // Each case opens the device afresh with one sheet loaded, so settings do not carry over
        // between cases.
        SCANNERHANDLE handle = OpenDevice(kRotated);
        ASSERT_EQ(Control(std::string("paper ") + kRotated + " 1"), "ok");
        // A null value marks a bool option, which is switched on with a one-byte 1.
        if (c.value) {
            ASSERT_EQ(SetText(handle, c.option, c.value), JZ_SCANNER_OK);
        } else {
            uint8_t on = 1;
            ASSERT_EQ(jz_scanner_set_parameter(handle, OptionNumber(handle, c.option), &on, 1),
                      JZ_SCANNER_OK);
        }
        Scan(handle);
        EXPECT_EQ(ImageSizes(), c.sizes) << c.option << " " << (c.value ? c.value : "on");
        jz_scanner_close(handle, 1);
    }
    SCANNERHANDLE handle = OpenDevice(kRotated);
    ASSERT_EQ(Control(std::string("paper ") + kRotated + " 1"), "ok");
    uint8_t on = 1;
    ASSERT_EQ(jz_scanner_set_parameter(handle, OptionNumber(handle, "自定义扫描区域"), &on, 1),
              JZ_SCANNER_OK);
    // 60.8 - 10 = 50.8 mm, or two inches, gives 200 pixels at 100 dpi; 45.4 - 20 = 25.4 mm gives
    // 100.
    for (auto [title, mm] :
         {std::pair{"扫描区域左侧（mm）", 10.0}, std::pair{"扫描区域右侧（mm）", 60.8},
          std::pair{"扫描区域上侧（mm）", 20.0}, std::pair{"扫描区域下侧（mm）", 45.4}})
        ASSERT_EQ(jz_scanner_set_parameter(handle, OptionNumber(handle, title), &mm, sizeof mm),
                  JZ_SCANNER_OK);
    Scan(handle);
    EXPECT_EQ(ImageSizes(), (std::vector<Size>{{200, 100}}));
    jz_scanner_close(handle, 1);
}

TEST_F(DriverTest, StopEndsTheScanWithinAPageAndStillFinishes) {
    SCANNERHANDLE handle = OpenDevice(kSlow);
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    // A second start while a scan runs answers JZ_SCANNER_ERR_DEVICE_BUSY.
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_ERR_DEVICE_BUSY);
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_IMAGE_OK));
    // Restoring defaults is refused while a scan runs.
    EXPECT_EQ(jz_scanner_set_parameter(handle, OptionNumber(handle, "恢复默认设置"), nullptr, 0),
              JZ_SCANNER_ERR_DEVICE_BUSY);
    auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(jz_scanner_stop(handle), JZ_SCANNER_OK);
    // Waits at most 5 s for one SCAN_FINISHED event.
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_SCAN_FINISHED, 1, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 500ms);  // one sheet takes 500 ms
    std::vector<Event> finished = Recorder::Instance().Of(JZ_SCANNER_EVENT_SCAN_FINISHED);
    // A stopped scan still finishes with flag 0 and no error event.
    EXPECT_EQ(finished[0].flag, 0u);
    // Stopping leaves at most two images delivered.
    EXPECT_LE(Recorder::Instance().Of(JZ_SCANNER_EVENT_IMAGE_OK).size(), 2u);
    EXPECT_TRUE(Recorder::Instance().Of(JZ_SCANNER_EVENT_ERROR).empty());
    jz_scanner_close(handle, 1);
}

TEST_F(DriverTest, CloseDuringAScanStopsIt) {
    SCANNERHANDLE handle = OpenDevice(kSlow);
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    // Waits until the scan is under way before closing.
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_WORKING));
    EXPECT_EQ(jz_scanner_close(handle, 1), JZ_SCANNER_OK);
    // By the time close returns, exactly one SCAN_FINISHED event has been recorded.
    EXPECT_EQ(Recorder::Instance().Of(JZ_SCANNER_EVENT_SCAN_FINISHED).size(), 1u);
}

// Pages queued for get_img_info / read_img_data, as plain SANE front ends read them.
TEST_F(DriverTest, QueueModeDeliversPagesThroughReads) {
    // The code passed to Clear sets up queue delivery for this test. No IMAGE_OK event may arrive,
    // as checked below.
    Recorder::Instance().Clear(JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT);
    SCANNERHANDLE handle = OpenDevice(kBlankBacks);
    ASSERT_EQ(SetText(handle, "颜色模式", "256级灰度"), JZ_SCANNER_OK);
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    for (int page = 0; page < 4; ++page) {
        if (page > 0) {
            // In queue mode each page after the first needs its own start.
            ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK) << page;
        }
        int32_t params[6] = {};
        ASSERT_EQ(jz_scanner_get_img_info(handle, params, 24), JZ_SCANNER_OK);
        // Grey 8-bit: format 0, 413 bytes per line for 413 pixels, 583 lines and depth 8.
        EXPECT_EQ(params[0], 0);
        EXPECT_EQ(params[2], 413);
        EXPECT_EQ(params[3], 413);
        EXPECT_EQ(params[4], 583);
        EXPECT_EQ(params[5], 8);
        size_t total = 0;
        std::vector<uint8_t> chunk(10000);
        // Reads 10000-byte chunks until JZ_SCANNER_ERR_NO_DATA, which must come with len 0.
        for (;;) {
            unsigned int len = static_cast<unsigned int>(chunk.size());
            int result = jz_scanner_read_img_data(handle, chunk.data(), &len);
            if (result == JZ_SCANNER_ERR_NO_DATA) {
                EXPECT_EQ(len, 0u);
                break;
            }
            ASSERT_EQ(result, JZ_SCANNER_OK);
            total += len;
        }
        // Lines carry no padding, so each page is 413 × 583 = 240779 bytes.
        EXPECT_EQ(total, 413u * 583u) << page;
    }
    // After four pages the batch is empty, so start reports no paper.
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_ERR_DEVICE_NO_PAPER)
        << "end of the batch";
    EXPECT_TRUE(Recorder::Instance().Of(JZ_SCANNER_EVENT_IMAGE_OK).empty());
    // Stop closes the drained batch before the fresh start below.
    jz_scanner_stop(handle);
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK)
        << "a new batch refills the feeder";
    jz_scanner_close(handle, 1);
}

TEST_F(DriverTest, QueueModeReportsAJamWhenThePagesAreDrained) {
    Recorder::Instance().Clear(JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT);
    SCANNERHANDLE handle = OpenDevice(kBlankBacks);
    // The jam is set before start, yet start still returns OK. The jam shows up in get_img_info
    // and in the next start.
    ASSERT_EQ(Control(std::string("jam ") + kBlankBacks), "ok");
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    int32_t params[6];
    EXPECT_EQ(jz_scanner_get_img_info(handle, params, 24), JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED);
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED);
    jz_scanner_close(handle, 1);
}

}  // namespace
}  // namespace vscanner_test
