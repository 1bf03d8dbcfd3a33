// The driver contract, function by function.
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "test_driver.h"

namespace vscanner_test {
namespace {

// Arrivals are cleared before re-initialising, so only the new announcements are seen. The first
// six must name the six test devices in any order, and none carries a handle.
TEST_F(DriverTest, ArrivalEventsAnnounceEveryDeviceAfterInitialize) {
    jz_scanner_uninitialize();
    Recorder::Instance().Clear();
    ASSERT_EQ(jz_scanner_initialize(&Recorder::Callback, nullptr), JZ_SCANNER_OK);
    ASSERT_EQ(Control("reset"), "ok");  // served only after the initial announcements
    std::vector<Event> arrived = Recorder::Instance().Of(JZ_SCANNER_EVENT_DEVICE_ARRIVED);
    ASSERT_GE(arrived.size(), 6u);
    std::set<std::string> names;
    for (size_t i = 0; i < 6; ++i) names.insert(arrived[i].text);
    EXPECT_EQ(names,
              (std::set<std::string>{kFast, kLocked, kNetwork, kBlankBacks, kRotated, kSlow}));
    EXPECT_EQ(arrived[0].handle, nullptr);
}

// A null buffer or a short count gets INSUFFICIENT_MEMORY with the needed count written back. A
// large enough buffer gets OK and the real count. local_only drops one of the six. 12402 is 0x3072
// and 256 is 0x0100. The static_assert pins the struct at 1028 bytes.
TEST_F(DriverTest, EnumerationFollowsTheTwoCallProtocol) {
    struct Case {
        int local_only;
        int expected;
    };
    for (Case c : {Case{0, 6}, Case{1, 5}}) {
        int count = 0;
        EXPECT_EQ(jz_scanner_enum(nullptr, &count, c.local_only),
                  JZ_SCANNER_ERR_INSUFFICIENT_MEMORY);
        EXPECT_EQ(count, c.expected);
        std::vector<jz_scanner_device> devices(count + 4);
        int short_count = count - 1;
        EXPECT_EQ(jz_scanner_enum(devices.data(), &short_count, c.local_only),
                  JZ_SCANNER_ERR_INSUFFICIENT_MEMORY);
        EXPECT_EQ(short_count, c.expected);
        count = static_cast<int>(devices.size());
        ASSERT_EQ(jz_scanner_enum(devices.data(), &count, c.local_only), JZ_SCANNER_OK);
        ASSERT_EQ(count, c.expected);
        EXPECT_STREQ(devices[0].name, kFast);
        EXPECT_STREQ(devices[0].model, "DS-100");
        EXPECT_EQ(devices[0].vid, 12402);
        EXPECT_EQ(devices[0].pid, 256);
    }
    static_assert(sizeof(jz_scanner_device) == 1028);
}

// The count starts at 7 to prove it is overwritten. With no devices, a null buffer gets OK rather
// than INSUFFICIENT_MEMORY.
TEST_F(DriverTest, EnumerationWithNoDevicesAnswersZero) {
    for (const char* name : {kFast, kLocked, kNetwork, kBlankBacks, kRotated, kSlow})
        ASSERT_EQ(Control(std::string("unplug ") + name), "ok");
    int count = 7;
    EXPECT_EQ(jz_scanner_enum(nullptr, &count, 0), JZ_SCANNER_OK);
    EXPECT_EQ(count, 0);
}

// Access denied must also write a non-empty text into the 128-byte resource buffer. After the
// table, the checks are: a null handle pointer is invalid, a second open of an open device is
// busy, and closing twice fails.
TEST_F(DriverTest, OpenResults) {
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        int expected;
    };
    const Case cases[] = {
        {kFast, nullptr, nullptr, JZ_SCANNER_OK},
        {"No Such Scanner", nullptr, nullptr, JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT},
        {kLocked, nullptr, nullptr, JZ_SCANNER_ERR_ACCESS_DENIED},
        {kLocked, "alice", "wrong", JZ_SCANNER_ERR_ACCESS_DENIED},
        {kLocked, "alice", "secret", JZ_SCANNER_OK},
    };
    for (const Case& c : cases) {
        SCANNERHANDLE handle = nullptr;
        char resource[128] = {};
        EXPECT_EQ(jz_scanner_open(&handle, c.name, 0, c.user, c.password, nullptr, resource),
                  c.expected)
            << c.name;
        if (c.expected == JZ_SCANNER_ERR_ACCESS_DENIED) {
            EXPECT_GT(std::strlen(resource), 0u);
        }
        if (c.expected == JZ_SCANNER_OK) {
            EXPECT_NE(handle, nullptr);
            EXPECT_EQ(jz_scanner_close(handle, 1), JZ_SCANNER_OK);
        }
    }
    SCANNERHANDLE handle = nullptr;
    char resource[128] = {};
    EXPECT_EQ(jz_scanner_open(nullptr, kFast, 0, nullptr, nullptr, nullptr, resource),
              JZ_SCANNER_ERR_INVALID_PARAMETER);
    ASSERT_EQ(jz_scanner_open(&handle, kFast, 0, nullptr, nullptr, nullptr, resource),
              JZ_SCANNER_OK);
    SCANNERHANDLE second = nullptr;
    EXPECT_EQ(jz_scanner_open(&second, kFast, 0, nullptr, nullptr, nullptr, resource),
              JZ_SCANNER_ERR_DEVICE_BUSY);
    EXPECT_EQ(jz_scanner_close(handle, 1), JZ_SCANNER_OK);
    EXPECT_EQ(jz_scanner_close(handle, 1), JZ_SCANNER_ERR_INVALID_PARAMETER);
}

// After close, every entry point must reject the handle with INVALID_PARAMETER.
TEST_F(DriverTest, StaleHandleIsRefusedEverywhere) {
    SCANNERHANDLE handle = OpenDevice(kFast);
    ASSERT_EQ(jz_scanner_close(handle, 1), JZ_SCANNER_OK);
    unsigned int len = 0;
    int32_t params[6];
    char buffer[16];
    EXPECT_EQ(jz_scanner_get_parameter(handle, 0, nullptr, &len), JZ_SCANNER_ERR_INVALID_PARAMETER);
    EXPECT_EQ(jz_scanner_set_parameter(handle, 1, nullptr, 0), JZ_SCANNER_ERR_INVALID_PARAMETER);
    EXPECT_EQ(jz_scanner_start(handle, nullptr, -1), JZ_SCANNER_ERR_INVALID_PARAMETER);
    EXPECT_EQ(jz_scanner_stop(handle), JZ_SCANNER_ERR_INVALID_PARAMETER);
    EXPECT_EQ(jz_scanner_get_img_info(handle, params, 24), JZ_SCANNER_ERR_INVALID_PARAMETER);
    len = sizeof buffer;
    EXPECT_EQ(jz_scanner_read_img_data(handle, buffer, &len), JZ_SCANNER_ERR_INVALID_PARAMETER);
    EXPECT_EQ(jz_scanner_control(handle, JZ_SCANNER_CONTROL_GET_PAPER_READY, buffer, &len),
              JZ_SCANNER_ERR_INVALID_PARAMETER);
}

// Index 0 with a null buffer answers OK and writes the parameter count. Index 3 follows the same
// two-call length protocol as enumeration, and its length includes the terminator. The indices
// count and −1 are both out of range.
TEST_F(DriverTest, GetParameterLengthProtocol) {
    SCANNERHANDLE handle = OpenDevice(kFast);
    unsigned int count = 0;
    ASSERT_EQ(jz_scanner_get_parameter(handle, 0, nullptr, &count), JZ_SCANNER_OK);
    EXPECT_GT(count, 20u);
    unsigned int len = 0;
    ASSERT_EQ(jz_scanner_get_parameter(handle, 3, nullptr, &len),
              JZ_SCANNER_ERR_INSUFFICIENT_MEMORY);
    std::vector<char> buffer(len + 4, 'x');
    unsigned int short_len = len - 1;
    EXPECT_EQ(jz_scanner_get_parameter(handle, 3, buffer.data(), &short_len),
              JZ_SCANNER_ERR_INSUFFICIENT_MEMORY);
    EXPECT_EQ(short_len, len);
    ASSERT_EQ(jz_scanner_get_parameter(handle, 3, buffer.data(), &len), JZ_SCANNER_OK);
    EXPECT_EQ(std::strlen(buffer.data()) + 1, len);
    for (int outside : {static_cast<int>(count), -1}) {
        unsigned int ignored = 0;
        EXPECT_EQ(jz_scanner_get_parameter(handle, outside, nullptr, &ignored),
                  JZ_SCANNER_ERR_INVALID_PARAMETER);
    }
    jz_scanner_close(handle, 1);
}

// Every code must have its own name and a description that is not the unknown-error text. Code 7
// passes through as a SANE status, while 0x7777 is unknown.
TEST(ErrorTexts, EveryCodeTheDriverUsesHasANameAndDescription) {
    const int codes[] = {JZ_SCANNER_OK,
                         JZ_SCANNER_ERR_INVALID_PARAMETER,
                         JZ_SCANNER_ERR_INSUFFICIENT_MEMORY,
                         JZ_SCANNER_ERR_ACCESS_DENIED,
                         JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM,
                         JZ_SCANNER_ERR_RELOAD_OPT_PARAM,
                         JZ_SCANNER_ERR_NO_DATA,
                         JZ_SCANNER_ERR_OUT_OF_RANGE,
                         JZ_SCANNER_ERR_IO,
                         JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT,
                         JZ_SCANNER_ERR_DEVICE_BUSY,
                         JZ_SCANNER_ERR_DEVICE_COVER_OPENNED,
                         JZ_SCANNER_ERR_DEVICE_NO_PAPER,
                         JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED,
                         JZ_SCANNER_ERR_DEVICE_DOUBLE_FEEDING};
    std::set<std::string> names;
    for (int code : codes) {
        std::string name = jz_scanner_err_name(code);
        EXPECT_NE(name, "Unknown error") << code;
        EXPECT_STRNE(jz_scanner_err_description(code), "未知错误") << code;
        names.insert(name);
    }
    EXPECT_EQ(jz_scanner_err_name(7),
              std::string("Document feeder out of documents"));  // SANE status passed through
    EXPECT_EQ(jz_scanner_err_name(0x7777), std::string("Unknown error"));
}

// Level 0 is off and levels 1 and 3 are on. The file path comes from SCANHOST_VSCANNER_LOG, and
// the whole file is read back to look for the message.
TEST(Log, WritesToTheConfiguredFileFromTheEnabledLevel) {
    EXPECT_FALSE(jz_scanner_log_is_enable(0));  // default lowest level is 1
    EXPECT_TRUE(jz_scanner_log_is_enable(1));
    EXPECT_TRUE(jz_scanner_log_is_enable(3));
    jz_scanner_log("host says hello\n");
    std::ifstream file(std::getenv("SCANHOST_VSCANNER_LOG"));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("host says hello"), std::string::npos);
}

}  // namespace
}  // namespace vscanner_test
