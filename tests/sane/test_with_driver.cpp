// The backend over the real virtual scanner, in-process, as a plain SANE
// front end uses it (no event callback): cancel and rescan, reads cancelled
// from another thread, authorisation, parameter reloads, threads at exit.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "jzsane.h"

namespace {

constexpr const char* kDevices = R"([
  {"name": "fast", "speed": 0, "paper": 1000, "reload": true,
   "source": {"kind": "generated", "paper": "A5"}, "defaults": {"分辨率": 100}},
  {"name": "slow", "speed": 20, "paper": 10, "defaults": {"分辨率": 100}},
  {"name": "locked", "speed": 0, "paper": 5, "auth": {"user": "alice", "password": "secret"}}
])";

struct Environment {
    Environment() {
        char folder[] = "/tmp/jzsane-driver-test-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        const std::string devices = std::string(folder) + "/devices.json";
        std::ofstream(devices) << kDevices;
        setenv("SCANHOST_VSCANNER_DEVICES", devices.c_str(), 1);
    }
} environment;

std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return names;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

int count_named(const std::vector<std::string>& names, const std::string& prefix) {
    int count = 0;
    for (const std::string& name : names) count += name.rfind(prefix, 0) == 0;
    return count;
}

std::string g_user = "alice";
std::string g_password = "secret";

void fill_credentials(SANE_String_Const, SANE_Char* user, SANE_Char* password) {
    std::strcpy(user, g_user.c_str());
    std::strcpy(password, g_password.c_str());
}

class WithDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sane_jzsane_init(nullptr, fill_credentials), SANE_STATUS_GOOD);
    }
    void TearDown() override {
        if (handle_) sane_jzsane_close(handle_);
        sane_jzsane_exit();
    }

    SANE_Handle open(const char* name) {
        EXPECT_EQ(sane_jzsane_open(name, &handle_), SANE_STATUS_GOOD) << name;
        const SANE_Int count = option_count();
        for (int n = 1; n < count; ++n) {
            if (const SANE_Option_Descriptor* d = sane_jzsane_get_option_descriptor(handle_, n))
                if (d->name) options_[d->name] = n;
        }
        return handle_;
    }

    SANE_Int option_count() {
        SANE_Int count = 0;
        EXPECT_EQ(sane_jzsane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr),
                  SANE_STATUS_GOOD);
        return count;
    }

    int option(const std::string& name) {
        EXPECT_TRUE(options_.count(name)) << name;
        return options_[name];
    }

    SANE_Status set(const std::string& name, void* value, SANE_Int* info = nullptr) {
        return sane_jzsane_control_option(handle_, option(name), SANE_ACTION_SET_VALUE, value,
                                          info);
    }

    // Reads the current image to its end; the last status.
    SANE_Status read_image(size_t* bytes = nullptr) {
        std::vector<SANE_Byte> buffer(64 * 1024);
        SANE_Int length = 0;
        SANE_Status status;
        size_t total = 0;
        while ((status = sane_jzsane_read(handle_, buffer.data(),
                                          static_cast<SANE_Int>(buffer.size()), &length)) ==
               SANE_STATUS_GOOD)
            total += static_cast<size_t>(length);
        if (bytes) *bytes = total;
        return status;
    }

    SANE_Handle handle_ = nullptr;
    std::map<std::string, int> options_;
};

// What python-sane's scan() does, twice in a row and more: start, read the
// page, cancel. Every call right after the cancel is accepted.
TEST_F(WithDriver, CancelLeavesTheDeviceIdleForTheNextScan) {
    open("fast");
    for (int scan = 0; scan < 5; ++scan) {
        ASSERT_EQ(sane_jzsane_start(handle_), SANE_STATUS_GOOD) << scan;
        size_t bytes = 0;
        ASSERT_EQ(read_image(&bytes), SANE_STATUS_EOF) << scan;
        EXPECT_GT(bytes, 0u);
        sane_jzsane_cancel(handle_);
        SANE_Word dpi = 100;
        EXPECT_EQ(set("resolution", &dpi), SANE_STATUS_GOOD) << scan;
    }
    // A cancel in the middle of a page, then a start at once.
    ASSERT_EQ(sane_jzsane_start(handle_), SANE_STATUS_GOOD);
    SANE_Byte chunk[256];
    SANE_Int length = 0;
    ASSERT_EQ(sane_jzsane_read(handle_, chunk, sizeof chunk, &length), SANE_STATUS_GOOD);
    sane_jzsane_cancel(handle_);
    EXPECT_EQ(sane_jzsane_read(handle_, chunk, sizeof chunk, &length), SANE_STATUS_CANCELLED);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(sane_jzsane_start(handle_), SANE_STATUS_GOOD);
    EXPECT_EQ(read_image(), SANE_STATUS_EOF);
}

TEST_F(WithDriver, ReadCancelledFromAnotherThreadReportsTheCancel) {
    open("slow");  // three seconds a sheet: the read waits for the first page
    ASSERT_EQ(sane_jzsane_start(handle_), SANE_STATUS_GOOD);
    SANE_Status status = SANE_STATUS_GOOD;
    std::thread reader([&] { status = read_image(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sane_jzsane_cancel(handle_);
    reader.join();
    EXPECT_EQ(status, SANE_STATUS_CANCELLED);
}

TEST_F(WithDriver, AuthorisationRetryCarriesTheCallbacksCredentials) {
    g_password = "wrong";
    SANE_Handle h = nullptr;
    EXPECT_EQ(sane_jzsane_open("locked", &h), SANE_STATUS_ACCESS_DENIED);
    g_password = "secret";
    open("locked");
    EXPECT_NE(handle_, nullptr);
}

TEST_F(WithDriver, ExtraOptionsAreCountedAndWork) {
    open("fast");  // walks the options up to the count option 0 gives
    for (const char* name : {"duplex", "page-width", "page-height"})
        EXPECT_TRUE(options_.count(name)) << name;
    EXPECT_EQ(sane_jzsane_get_option_descriptor(handle_, option_count()), nullptr);
    SANE_Word mm = 148;
    ASSERT_EQ(set("page-width", &mm), SANE_STATUS_GOOD);
    mm = 210;
    ASSERT_EQ(set("page-height", &mm), SANE_STATUS_GOOD);
    char paper[256] = {};
    ASSERT_EQ(
        sane_jzsane_control_option(handle_, option("paper"), SANE_ACTION_GET_VALUE, paper, nullptr),
        SANE_STATUS_GOOD);
    EXPECT_STREQ(paper, "A5");
    SANE_Word duplex = SANE_FALSE;
    ASSERT_EQ(set("duplex", &duplex), SANE_STATUS_GOOD);
    char source[256] = {};
    ASSERT_EQ(sane_jzsane_control_option(handle_, option("source"), SANE_ACTION_GET_VALUE, source,
                                         nullptr),
              SANE_STATUS_GOOD);
    EXPECT_STREQ(source, "ADF");
}

std::vector<std::string> string_list(const SANE_Option_Descriptor* d) {
    std::vector<std::string> texts;
    if (d && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (SANE_String_Const const* s = d->constraint.string_list; *s; ++s) texts.push_back(*s);
    return texts;
}

TEST_F(WithDriver, WellKnownOptionsOfferTheStandardValues) {
    open("fast");
    const SANE_Option_Descriptor* mode = sane_jzsane_get_option_descriptor(handle_, option("mode"));
    EXPECT_EQ(string_list(mode),
              (std::vector<std::string>{"Color", "Gray", "Lineart", "颜色自动识别"}));
    EXPECT_STREQ(mode->title, "颜色模式");
    const std::vector<std::string> sources =
        string_list(sane_jzsane_get_option_descriptor(handle_, option("source")));
    ASSERT_GE(sources.size(), 3u);
    EXPECT_EQ(sources[0], "ADF");
    EXPECT_EQ(sources[1], "ADF Duplex");
    EXPECT_EQ(sources[2], "跳过空白页（通用）");  // the driver's own, under its name

    struct Case {
        const char* option;
        const char* set;
        const char* reads;
        SANE_Frame frame;
        SANE_Int depth;
    };
    const Case cases[] = {
        {"mode", "Gray", "Gray", SANE_FRAME_GRAY, 8},
        {"mode", "Lineart", "Lineart", SANE_FRAME_GRAY, 1},
        {"mode", "24位彩色", "Color", SANE_FRAME_RGB, 8},  // the driver's own value still works
        {"source", "ADF", "ADF", SANE_FRAME_RGB, 8},
        {"source", "双面", "ADF Duplex", SANE_FRAME_RGB, 8},
    };
    for (const Case& c : cases) {
        char text[64] = {};
        std::strcpy(text, c.set);
        SANE_Int info = 0;
        ASSERT_EQ(set(c.option, text, &info), SANE_STATUS_GOOD) << c.set;
        EXPECT_STREQ(text, c.reads) << "written back for " << c.set;
        std::memset(text, 0, sizeof text);
        ASSERT_EQ(sane_jzsane_control_option(handle_, option(c.option), SANE_ACTION_GET_VALUE, text,
                                             nullptr),
                  SANE_STATUS_GOOD);
        EXPECT_STREQ(text, c.reads) << c.set;
        SANE_Parameters params{};
        ASSERT_EQ(sane_jzsane_get_parameters(handle_, &params), SANE_STATUS_GOOD);
        EXPECT_EQ(params.format, c.frame) << c.set;
        EXPECT_EQ(params.depth, c.depth) << c.set;
    }
    char flatbed[64] = "Flatbed";  // this device has none
    EXPECT_EQ(set("source", flatbed), SANE_STATUS_INVAL);
}

SANE_Word get_word(SANE_Handle handle, int option) {
    SANE_Word word = -1;
    EXPECT_EQ(sane_jzsane_control_option(handle, option, SANE_ACTION_GET_VALUE, &word, nullptr),
              SANE_STATUS_GOOD);
    return word;
}

// Front ends select an area by its edges alone; the custom-area switch follows.
TEST_F(WithDriver, ScanAreaEdgesWorkWithoutTheCustomAreaSwitch) {
    open("fast");
    const int custom_area = option("custom-area");
    for (const char* edge : {"tl-x", "tl-y", "br-x", "br-y"}) {
        const SANE_Option_Descriptor* d = sane_jzsane_get_option_descriptor(handle_, option(edge));
        EXPECT_FALSE(d->cap & SANE_CAP_INACTIVE) << edge;
    }
    // Setting an edge to the value it has changes nothing (scanimage does).
    SANE_Word right = get_word(handle_, option("br-x"));
    SANE_Int info = 0;
    ASSERT_EQ(set("br-x", &right, &info), SANE_STATUS_GOOD);
    EXPECT_FALSE(info & SANE_INFO_RELOAD_OPTIONS);
    EXPECT_EQ(get_word(handle_, custom_area), SANE_FALSE);

    SANE_Word left = SANE_FIX(10);
    ASSERT_EQ(set("tl-x", &left, &info), SANE_STATUS_GOOD);
    EXPECT_TRUE(info & SANE_INFO_RELOAD_OPTIONS);
    EXPECT_EQ(get_word(handle_, custom_area), SANE_TRUE);
    right = SANE_FIX(110);
    ASSERT_EQ(set("br-x", &right, &info), SANE_STATUS_GOOD);
    SANE_Parameters area{};
    ASSERT_EQ(sane_jzsane_get_parameters(handle_, &area), SANE_STATUS_GOOD);
    EXPECT_EQ(area.pixels_per_line, 394);  // 100 mm at 100 dpi
    EXPECT_EQ(area.lines, 1169);           // down to the bottom edge's 297 mm, past the A5 page

    // A preview asks for the whole range and gets it, backing around the sheet.
    for (const char* edge : {"tl-x", "tl-y", "br-x", "br-y"}) {
        const SANE_Option_Descriptor* d = sane_jzsane_get_option_descriptor(handle_, option(edge));
        SANE_Word end = edge[0] == 't' ? d->constraint.range->min : d->constraint.range->max;
        ASSERT_EQ(set(edge, &end), SANE_STATUS_GOOD) << edge;
    }
    EXPECT_EQ(get_word(handle_, custom_area), SANE_TRUE);
    ASSERT_EQ(sane_jzsane_get_parameters(handle_, &area), SANE_STATUS_GOOD);
    EXPECT_EQ(area.pixels_per_line, 1169);  // 297 mm
    EXPECT_EQ(area.lines, 1654);            // 420 mm
}

int ignore_event(SANE_Handle, int, void*, unsigned int*, void*) { return 0; }

// A host with an event callback (scanhost) sees the driver's own values and
// the area as the driver describes it.
TEST(WithDriverHost, SeesTheDriversValuesAndArea) {
    ASSERT_EQ(sane_jzsane_init_ex(nullptr, ignore_event, nullptr), SANE_STATUS_GOOD);
    SANE_Handle handle = nullptr;
    ASSERT_EQ(sane_jzsane_open("fast", &handle), SANE_STATUS_GOOD);
    std::map<std::string, const SANE_Option_Descriptor*> by_name;
    SANE_Int count = 0;
    ASSERT_EQ(sane_jzsane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr),
              SANE_STATUS_GOOD);
    for (int n = 1; n < count; ++n)
        if (const SANE_Option_Descriptor* d = sane_jzsane_get_option_descriptor(handle, n))
            by_name[d->name] = d;
    EXPECT_EQ(string_list(by_name["mode"])[0], "24位彩色");
    EXPECT_EQ(string_list(by_name["source"])[0], "单面");
    EXPECT_TRUE(by_name["tl-x"]->cap & SANE_CAP_INACTIVE);
    sane_jzsane_close(handle);
    sane_jzsane_exit();
}

bool operator==(const SANE_Parameters& a, const SANE_Parameters& b) {
    return a.format == b.format && a.bytes_per_line == b.bytes_per_line &&
           a.pixels_per_line == b.pixels_per_line && a.lines == b.lines && a.depth == b.depth;
}

// Every set that changes the parameters says so; front ends re-read them then.
TEST_F(WithDriver, SetsThatChangeTheParametersAskForAReload) {
    open("fast");
    struct Case {
        const char* option;
        const char* text;  // string value, or null for `word`
        SANE_Word word;
        bool changes;  // whether this set changes the parameters from the previous ones
    };
    const Case cases[] = {
        {"mode", "256级灰度", 0, true},         {"mode", "黑白", 0, true},
        {"resolution", nullptr, 300, true},     {"paper", "A4", 0, true},
        {"page-width", nullptr, 297, true},  // A4 landscape
        {"orientation", "90°", 0, true},        {"custom-area", nullptr, SANE_TRUE, true},
        {"br-x", nullptr, SANE_FIX(100), true},
    };
    for (const Case& c : cases) {
        SANE_Parameters before{}, after{};
        ASSERT_EQ(sane_jzsane_get_parameters(handle_, &before), SANE_STATUS_GOOD);
        char text[256] = {};
        SANE_Word word = c.word;
        void* value = &word;
        if (c.text) {
            std::strcpy(text, c.text);
            value = text;
        }
        SANE_Int info = 0;
        ASSERT_EQ(set(c.option, value, &info), SANE_STATUS_GOOD) << c.option;
        ASSERT_EQ(sane_jzsane_get_parameters(handle_, &after), SANE_STATUS_GOOD);
        EXPECT_EQ(!(before == after), c.changes) << c.option;
        EXPECT_TRUE(info & SANE_INFO_RELOAD_PARAMS) << c.option;
    }
}

// A front end may unload the library right after sane_exit: nothing of the
// backend or the driver may still run then.
TEST(WithDriverExit, ExitEndsEveryThreadItStarted) {
    const auto wait_until = [](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    // A sanitizer runtime starts a thread of its own with the first thread.
    std::thread([] {}).join();
    const size_t before = thread_names().size();
    ASSERT_EQ(sane_jzsane_init(nullptr, nullptr), SANE_STATUS_GOOD);
    SANE_Handle idle = nullptr, scanning = nullptr;
    ASSERT_EQ(sane_jzsane_open("fast", &idle), SANE_STATUS_GOOD);
    ASSERT_EQ(sane_jzsane_open("slow", &scanning), SANE_STATUS_GOOD);
    ASSERT_EQ(sane_jzsane_start(idle), SANE_STATUS_GOOD);
    ASSERT_EQ(sane_jzsane_start(scanning), SANE_STATUS_GOOD);
    // The monitor and two scans, once they have named themselves.
    EXPECT_TRUE(wait_until([] {
        const auto names = thread_names();
        return count_named(names, "jz-monitor") == 1 && count_named(names, "jz-scan") >= 2;
    }));
    sane_jzsane_close(idle);
    sane_jzsane_exit();  // `scanning` is still open and scanning
    EXPECT_EQ(count_named(thread_names(), "jz-monitor"), 0);
    // Threads that page rendering (pango) starts inherit the scan thread's
    // name until they name themselves, and end by themselves soon.
    EXPECT_TRUE(wait_until([] { return count_named(thread_names(), "jz-") == 0; }));
    EXPECT_TRUE(wait_until([before] { return thread_names().size() == before; }));
}

}  // namespace
