/*
 * Helpers and the fixture behind the legacy manager tests: whole-file reading and writing, a
 * device layer wrapper that records string option sets, and a sandbox with its own config,
 * documents and tmp folders. SetUp makes the sandbox and points the environment at it; Start
 * writes the virtual device list and builds the manager, with the fixture receiving both its
 * events and its images. Callbacks update arrivals, images and the finished count under one mutex
 * while the wait helpers block on the condition variable with a timeout. TearDown detaches the
 * receivers before destroying the manager, then removes the sandbox.
 */
#include "legacy_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "JzImgFmt.h"

namespace {

// Every variable the sandbox controls; SetUp unsets them all first so values from the outer
// environment can't leak in, and the fixture's ScopedEnv restores them after the test.
const char* const kSandboxEnv[] = {"SCANHOST_CONFIG_DIR", "SCANHOST_DOCUMENTS_DIR", "TMPDIR",
                                   "SCANHOST_VSCANNER_DEVICES", "SCANHOST_VSCANNER_CONTROL"};

}  // namespace

// A missing or unreadable file reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

SANE_Status RecordingSane::ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                         void* value, SANE_Int* info) {
    // The descriptor is looked up before forwarding so the title and new text of each string set
    // can be recorded; every call then goes to the real layer unchanged.
    const SANE_Option_Descriptor* d = real().GetOptionDescriptor(handle, option);
    if (action == SANE_ACTION_SET_VALUE && d && d->type == SANE_TYPE_STRING && d->title) {
        std::lock_guard<std::mutex> lock(mutex);
        string_sets.emplace_back(d->title, static_cast<const char*>(value));
    }
    return real().ControlOption(handle, option, action, value, info);
}

void LegacyTest::SetUp() {
    char tmpl[] = "/tmp/v1testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* name : kSandboxEnv) env_.Unset(name);
    for (const char* sub : {"config", "documents", "tmp"})
        std::filesystem::create_directories(root_ + "/" + sub);
    env_.Set("SCANHOST_CONFIG_DIR", root_ + "/config");
    env_.Set("SCANHOST_DOCUMENTS_DIR", root_ + "/documents");
    env_.Set("TMPDIR", root_ + "/tmp");
    JzBase_CreateMsgPump(&pump_);
    JzBase_QuitMsgPump(pump_);
}

void LegacyTest::Start() {
    WriteText(root_ + "/devices.json", kDevices);
    env_.Set("SCANHOST_VSCANNER_DEVICES", root_ + "/devices.json");
    // The manager shares the fixture's pump and device layer; the fixture receives both legacy
    // events and images.
    manager_ = std::make_unique<ver_1::ManagerV1>(pump_, sane_);
    manager_->SetReceivers(this, this);
}

void LegacyTest::TearDown() {
    // Receivers are detached first so no callback reaches the fixture while the manager is being
    // destroyed.
    if (manager_) manager_->SetReceivers(nullptr, nullptr);
    manager_.reset();
    JzBase_DestroyMsgPump(pump_);
    std::filesystem::remove_all(root_);
}

// Waits up to ten seconds for at least n arrivals, then returns all seen so far; after a timeout
// the list can be shorter than n.
std::vector<std::string> LegacyTest::WaitArrivals(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrivals_.size() >= n; });
    return arrivals_;
}

void LegacyTest::Open(const std::string& name) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits for the named device to arrive, or ten seconds, before the manager opens it; the
        // assertion then catches a timeout.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(arrivals_.begin(), arrivals_.end(), name) != arrivals_.end();
        });
    }
    manager_->OnDeviceArrivedMsg(name);
    ASSERT_EQ(manager_->device_name(), name);
}

std::vector<std::string> LegacyTest::ScanAll(const std::string& insert_before, bool insert) {
    // The finished count and image count are read before StartScan, so the wait and the returned
    // slice cover only this scan.
    int before;
    size_t first;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        before = finished_;
        first = images_.size();
    }
    EXPECT_TRUE(manager_->StartScan(insert_before, insert));
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits up to a minute for the finished count to rise past its earlier value, then lets
        // the manager handle the finish.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return finished_ > before; });
    }
    manager_->OnScanFinishedMsg();
    std::lock_guard<std::mutex> lock(mutex_);
    // Images from index first onward are the ones this scan delivered.
    return {images_.begin() + static_cast<long>(first), images_.end()};
}

void LegacyTest::OnLegacyEvent(int code, const std::string& text, bool) {
    std::lock_guard<std::mutex> lock(mutex_);
    // notify_all wakes every waiter, since each waits on a different condition over the same
    // state.
    if (code == ver_1::kLegacyDeviceArrived) arrivals_.push_back(text);
    if (code == ver_1::kLegacyScanFinished) ++finished_;
    changed_.notify_all();
}

void LegacyTest::OnLegacyImage(const std::string& name, const std::string& data_url) {
    std::lock_guard<std::mutex> lock(mutex_);
    images_.push_back(name);
    image_urls_.push_back(data_url);
    changed_.notify_all();
}

// The folder must end with a separator, since the name is joined to it directly.
void LegacyTest::PutPage(const std::string& folder, const std::string& name, int w, int h,
                         uint8_t grey) {
    std::filesystem::create_directories(folder);
    JzImage image = nullptr;
    ASSERT_EQ(JzBase_CreateImage(static_cast<uint32_t>(w), static_cast<uint32_t>(h), JZ_IMAGE_RGB,
                                 1, &image),
              0);
    uint8_t* data = nullptr;
    JzImageInfo info{};
    JzBase_GetImageData(image, &data);
    JzBase_GetImageInfo(image, &info);
    // Every byte, including any stride padding, gets the same grey, giving a solid page.
    std::fill(data, data + static_cast<size_t>(info.stride) * info.height, grey);
    ASSERT_EQ(JzImgFmt_SaveImage(image, 0, nullptr, (folder + name).c_str()), 0);
    JzBase_DestroyImage(image);
    // The name is appended to whatever the list already holds, so pages keep the order they were
    // put in.
    auto list = ver_1::ReadImageList(folder);
    list.push_back(name);
    ASSERT_EQ(ver_1::WriteImageList(folder, list), 0);
}

std::pair<int, int> LegacyTest::SizeOf(const std::string& path) {
    JzImageInfo info{};
    // A file that fails to load reports 0x0, so size checks fail instead of crashing.
    if (JzImgFmt_LoadImage(path.c_str(), 0, &info, 0, 0, nullptr) != 0) return {0, 0};
    return {static_cast<int>(info.width), static_cast<int>(info.height)};
}
