// Device identity and the guard against driving our own backend through SANE.
#include "device_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using sanebridge::DeviceIds;

// Ids are read as hex pairs from the name, either colon-separated or underscore-joined and in
// either case. Other names get numbers that repeat for the same name and differ between test:0 and
// test:1. A short trailing "0x01" is not taken as a pid.
TEST(DeviceIds, UsbIdsFromTheNameElseAStableNumber) {
    uint16_t vid = 0, pid = 0;
    DeviceIds("epsonds:libusb:0x04b8:0x0145", vid, pid);
    EXPECT_EQ(vid, 0x04b8);
    EXPECT_EQ(pid, 0x0145);
    DeviceIds("fujitsu:0x04C5_0x132B", vid, pid);
    EXPECT_EQ(vid, 0x04c5);
    EXPECT_EQ(pid, 0x132b);

    uint16_t again_vid = 0, again_pid = 0, other_vid = 0, other_pid = 0;
    DeviceIds("test:0", vid, pid);
    DeviceIds("test:0", again_vid, again_pid);
    DeviceIds("test:1", other_vid, other_pid);
    EXPECT_EQ(vid, again_vid);
    EXPECT_EQ(pid, again_pid);
    // The two ids are packed into one word, so the devices differ if either id differs.
    EXPECT_NE((vid << 16) | pid, (other_vid << 16) | other_pid);
    // half an id is no id
    DeviceIds("x:0x04b8:0x01", vid, pid);
    EXPECT_FALSE(vid == 0x04b8 && pid == 0x01);
}

// A device whose name starts with "jzsane:" is dropped. Others keep their name and model, and
// SANE_Device's fields are name, vendor, model, type in that order.
TEST(OwnBackend, DevicesOfOurBackendAreNeverListed) {
    SANE_Device ours{"jzsane:test:0", "v", "m", "t"};
    SANE_Device theirs{"test:0", "Noname", "frontend-tester", "virtual device"};
    const SANE_Device* list[] = {&ours, &theirs, nullptr};
    std::vector<sanebridge::BridgeDevice> devices = sanebridge::CopyDevices(list);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name, "test:0");
    EXPECT_EQ(devices[0].model, "frontend-tester");
}

class ConfigFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is named after the process id, so parallel runs don't share one. Folder a has
        // a dll.d subfolder and b does not.
        root_ = fs::temp_directory_path() / ("bridge-conf-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "a" / "dll.d");
        fs::create_directories(root_ / "b");
    }
    void TearDown() override { fs::remove_all(root_); }
    void Write(const fs::path& path, const char* text) { std::ofstream(root_ / path) << text; }
    // The two folders are joined with a colon, the form FileListingOwnBackend is given here.
    std::string Dirs() const { return (root_ / "a").string() + ":" + (root_ / "b").string(); }
    fs::path root_;
};

// A name inside a # comment or as part of a longer word does not count. Leading spaces and a
// trailing comment are allowed, and no match gives an empty string. When a/dll.d/extra and
// b/dll.conf both list it, the file in a is returned.
TEST_F(ConfigFolders, FindsOurBackendInDllConfOrDllD) {
    Write("a/dll.conf", "# jzsane\nnet\ntest\n");
    Write("b/dll.conf", "jzsanex\n");
    EXPECT_EQ(sanebridge::FileListingOwnBackend(Dirs().c_str()), "");

    Write("b/dll.conf", "  jzsane   # ours\n");
    EXPECT_EQ(sanebridge::FileListingOwnBackend(Dirs().c_str()), (root_ / "b/dll.conf").string());

    Write("a/dll.d/extra", "jzsane\n");
    EXPECT_EQ(sanebridge::FileListingOwnBackend(Dirs().c_str()),
              (root_ / "a/dll.d/extra").string());
}

}  // namespace
