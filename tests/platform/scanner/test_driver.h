// Shared fixture of the driver tests: the test device file, a recording
// event callback and a control channel client.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "scanner.h"

namespace vscanner_test {

// Names of the devices in the test device file.
inline constexpr const char* kFast = "Test Scanner A";      // A5 pages, no pacing
inline constexpr const char* kLocked = "Locked Scanner";    // needs alice/secret, resolution locked
inline constexpr const char* kNetwork = "Network Scanner";  // left out of local enumeration
inline constexpr const char* kBlankBacks = "Blank Backs";   // every back side blank
inline constexpr const char* kRotated = "Rotated Pages";    // content turned by 90 degrees
inline constexpr const char* kSlow = "Slow Scanner";        // 120 sheets per minute

struct Event {
    int code = 0;
    std::string text;
    unsigned int flag = 0;
    jz_scanner_image image{};  // data pointer cleared; size and checksum kept
    uint64_t checksum = 0;
    SCANNERHANDLE handle = nullptr;
};

// Records every event; answers SUPPORT_ASYNC_IO with `async_answer`.
class Recorder {
  public:
    static Recorder& Instance();
    static int Callback(SCANNERHANDLE handle, int event, void* data, unsigned int* len,
                        void* param);

    void Clear(int async_answer = 0);
    std::vector<Event> Events();
    // Waits until an event with `code` was recorded (counting from the start), up to `timeout`.
    bool WaitFor(int code, int count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Events of one code, in order.
    std::vector<Event> Of(int code);

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    int async_answer_ = 0;
};

// Sends one command line to the control channel and returns the reply line.
std::string Control(const std::string& line);
// Opens a device of the test file, failing the test on error.
SCANNERHANDLE OpenDevice(const char* name);
// Sets a string option by title.
int SetText(SCANNERHANDLE handle, const char* title, const char* value);
int SetInt(SCANNERHANDLE handle, const char* title, int32_t value);
// Option number of a title, 0 when absent.
int OptionNumber(SCANNERHANDLE handle, const char* title);
std::string OptionJson(SCANNERHANDLE handle, int option);

// Initialises the driver with the recorder and brings the devices back to
// the test file's state; uninitialises afterwards.
class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Recorder::Instance().Clear();
        ASSERT_EQ(jz_scanner_initialize(&Recorder::Callback, nullptr), JZ_SCANNER_OK);
        ASSERT_EQ(Control("reset"), "ok");
        Recorder::Instance().Clear();
    }
    void TearDown() override { jz_scanner_uninitialize(); }
};

// A driver with the fast device open as handle_.
class OpenDeviceTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        handle_ = OpenDevice(kFast);
    }
    void TearDown() override {
        jz_scanner_close(handle_, 1);
        DriverTest::TearDown();
    }
    SCANNERHANDLE handle_ = nullptr;
};

}  // namespace vscanner_test
