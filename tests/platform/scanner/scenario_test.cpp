// A scripted session driven through the control channel, as black-box tests
// drive it: plug a second device, scan three duplex sheets until the fourth
// jams, find the feeder empty, unplug.
#include <cmath>
#include <string>
#include <vector>

#include "test_driver.h"

namespace vscanner_test {
namespace {

// Not in the test device file; it exists only from the plug command below until it is unplugged.
constexpr const char* kPlugged = "Plugged Scanner";

struct ScenarioCase {
    const char* mode;
    int dpi;
};

class ScenarioTest : public DriverTest, public ::testing::WithParamInterface<ScenarioCase> {};

// Codes of all events recorded since the last Clear, in order, so a whole sequence can be compared
// at once.
std::vector<int> Codes() {
    std::vector<int> codes;
    for (const Event& event : Recorder::Instance().Events()) codes.push_back(event.code);
    return codes;
}

TEST_P(ScenarioTest, EventSequenceAndImageSizes) {
    const ScenarioCase c = GetParam();
    // The plugged device holds five A6 sheets with a jam scripted at the fourth, so a scan yields
    // three sheets before it stops.
    ASSERT_EQ(
        Control(
            std::string("plug {\"name\": \"") + kPlugged +
            "\", \"vid\": 12402, \"pid\": 512, \"speed\": 0, \"paper\": 5,"
            " \"source\": {\"paper\": \"A6\"}, \"faults\": [{\"sheet\": 4, \"kind\": \"jam\"}]}"),
        "ok");
    // SetUp cleared the recorder, so plugging must produce exactly one arrival event, carrying the
    // device name.
    ASSERT_EQ(Codes(), (std::vector<int>{JZ_SCANNER_EVENT_DEVICE_ARRIVED}));
    EXPECT_EQ(Recorder::Instance().Events()[0].text, kPlugged);
    int count = 0;
    // A null array only asks for the count; the seven includes the device just plugged.
    jz_scanner_enum(nullptr, &count, 0);
    EXPECT_EQ(count, 7);

    SCANNERHANDLE handle = OpenDevice(kPlugged);
    ASSERT_EQ(SetText(handle, "颜色模式", c.mode), JZ_SCANNER_OK);
    ASSERT_EQ(SetInt(handle, "分辨率", c.dpi), JZ_SCANNER_OK);
    ASSERT_EQ(SetText(handle, "扫描页面", "双面"), JZ_SCANNER_OK);

    // Cleared after the option changes, so the list compared below holds only the events of this
    // scan.
    Recorder::Instance().Clear();
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_SCAN_FINISHED));
    const int I = JZ_SCANNER_EVENT_IMAGE_OK;
    const int S = JZ_SCANNER_EVENT_SHEET_FED;
    // The expected order is WORKING, then for each of the three duplex sheets one SHEET_FED
    // followed by two IMAGE_OK (front and back). The jam on sheet 4 adds ERROR and no SHEET_FED,
    // and SCAN_FINISHED comes last.
    EXPECT_EQ(Codes(), (std::vector<int>{JZ_SCANNER_EVENT_WORKING, S, I, I, S, I, I, S, I, I,
                                         JZ_SCANNER_EVENT_ERROR, JZ_SCANNER_EVENT_SCAN_FINISHED}));
    // A6 is 105 by 148 mm, and pixels are millimetres times dpi over 25.4, rounded. At 100 dpi
    // that gives 413.4, so 413 by 583; at 200 dpi, 827 by 1165.
    const int width = static_cast<int>(std::lround(105.0 * c.dpi / 25.4));
    const int height = static_cast<int>(std::lround(148.0 * c.dpi / 25.4));
    std::vector<Event> images = Recorder::Instance().Of(I);
    for (size_t i = 0; i < images.size(); ++i) {
        const jz_scanner_image& image = images[i].image;
        EXPECT_EQ(image.pixels_per_line, width) << i;
        EXPECT_EQ(image.lines, height) << i;
        std::string mode = c.mode;
        // Automatic colour keeps only the cover (with its coloured heading and seal) in colour.
        bool colour = mode == "24位彩色" || (mode == "颜色自动识别" && i == 0);
        bool binary = mode == "黑白";
        EXPECT_EQ(image.format, colour ? 1 : 0) << i;
        EXPECT_EQ(image.depth, binary ? 1 : 8) << i;
        // Binary packs eight pixels per byte, rounded up (413 pixels give 52 bytes); colour takes
        // three bytes per pixel (1239) and grey one.
        EXPECT_EQ(image.bytes_per_line, binary ? (width + 7) / 8 : colour ? width * 3 : width) << i;
    }
    std::vector<Event> error = Recorder::Instance().Of(JZ_SCANNER_EVENT_ERROR);
    std::vector<Event> finished = Recorder::Instance().Of(JZ_SCANNER_EVENT_SCAN_FINISHED);
    EXPECT_EQ(error[0].text, "卡纸");
    // The jam's error and the finish event both carry a nonzero value in their len argument, which
    // the recorder keeps as flag.
    EXPECT_NE(error[0].flag, 0u);
    EXPECT_NE(finished[0].flag, 0u);
    // Every event of the scan, including the error, names the handle that started it.
    for (const Event& event : Recorder::Instance().Events()) EXPECT_EQ(event.handle, handle);

    // The jammed sheet was cleared; one sheet is left, then the feeder is emptied.
    ASSERT_EQ(Control(std::string("empty ") + kPlugged), "ok");
    Recorder::Instance().Clear();
    // With the feeder empty, start fails at once with the no-paper code rather than through
    // events.
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_ERR_DEVICE_NO_PAPER);

    ASSERT_EQ(Control(std::string("unplug ") + kPlugged), "ok");
    EXPECT_EQ(Codes(), (std::vector<int>{JZ_SCANNER_EVENT_DEVICE_LEFT}));
    EXPECT_EQ(Recorder::Instance().Events()[0].text, kPlugged);
    // After the unplug the handle stays valid to close, but starting on it gives an IO error; the
    // second unplug fails because the name is gone.
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_ERR_IO);
    EXPECT_EQ(jz_scanner_close(handle, 1), JZ_SCANNER_OK);
    EXPECT_EQ(Control(std::string("unplug ") + kPlugged).rfind("error", 0), 0u);
}

// Each mode/resolution pair runs the full session, seven runs in all.
INSTANTIATE_TEST_SUITE_P(ModesAndResolutions, ScenarioTest,
                         ::testing::Values(ScenarioCase{"24位彩色", 100},
                                           ScenarioCase{"24位彩色", 200},
                                           ScenarioCase{"256级灰度", 100},
                                           ScenarioCase{"256级灰度", 300},
                                           ScenarioCase{"黑白", 100}, ScenarioCase{"黑白", 200},
                                           ScenarioCase{"颜色自动识别", 150}));

TEST_F(DriverTest, ControlChannelRejectsMalformedCommands) {
    // A reply counts as rejected when it starts with "error".
    for (const char* line : {"dance", "plug {", "plug {\"vid\": 1}", "paper Test Scanner A many",
                             "cover Test Scanner A ajar", "jam Nobody"})
        EXPECT_EQ(Control(line).rfind("error", 0), 0u) << line;
    // The name already belongs to a device in the test file, so plugging it again must fail and
    // raise no arrival event.
    EXPECT_EQ(Control(std::string("plug {\"name\": \"") + kFast + "\"}").rfind("error", 0), 0u)
        << "duplicate name";
    EXPECT_TRUE(Recorder::Instance().Events().empty());
}

TEST_F(DriverTest, UnplugDuringAScanEndsItWithAnError) {
    // The slow device's pacing keeps the scan running after the first image, so the unplug lands
    // mid-scan.
    SCANNERHANDLE handle = OpenDevice(kSlow);
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_IMAGE_OK));
    ASSERT_EQ(Control(std::string("unplug ") + kSlow), "ok");
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_SCAN_FINISHED));
    std::vector<Event> finished = Recorder::Instance().Of(JZ_SCANNER_EVENT_SCAN_FINISHED);
    EXPECT_NE(finished[0].flag, 0u);
    EXPECT_EQ(Recorder::Instance().Of(JZ_SCANNER_EVENT_ERROR).size(), 1u);
    EXPECT_EQ(Recorder::Instance().Of(JZ_SCANNER_EVENT_DEVICE_LEFT).size(), 1u);
    jz_scanner_close(handle, 1);
}

TEST_F(DriverTest, DoubleFeedStopsTheScanOnlyWhenDetectionIsOn) {
    // The double-feed command first hits a scan with detection at its setting from the test file,
    // which must end in one error carrying this text.
    SCANNERHANDLE handle = OpenDevice(kBlankBacks);  // two sheets
    ASSERT_EQ(Control(std::string("doublefeed ") + kBlankBacks), "ok");
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_SCAN_FINISHED));
    std::vector<Event> error = Recorder::Instance().Of(JZ_SCANNER_EVENT_ERROR);
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error[0].text, "检测到双张进纸");

    // Refills two sheets and turns detection off by writing a single zero byte before scripting
    // the same double feed again.
    ASSERT_EQ(Control(std::string("paper ") + kBlankBacks + " 2"), "ok");
    uint8_t off = 0;
    ASSERT_EQ(jz_scanner_set_parameter(handle, OptionNumber(handle, "超声波检测"), &off, 1),
              JZ_SCANNER_OK);
    ASSERT_EQ(Control(std::string("doublefeed ") + kBlankBacks), "ok");
    Recorder::Instance().Clear();
    ASSERT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_OK);
    ASSERT_TRUE(Recorder::Instance().WaitFor(JZ_SCANNER_EVENT_SCAN_FINISHED));
    EXPECT_TRUE(Recorder::Instance().Of(JZ_SCANNER_EVENT_ERROR).empty());
    EXPECT_EQ(Recorder::Instance().Of(JZ_SCANNER_EVENT_IMAGE_OK).size(), 2u)
        << "the sheet behind went through unseen";
    jz_scanner_close(handle, 1);
}

}  // namespace
}  // namespace vscanner_test
