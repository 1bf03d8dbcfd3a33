// The object face against the fake driver: exports, scanner sessions and their
// queues, the option slots and value enumeration, the settings text, and
// reference counting across threads.
#include <JzBase.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "backend_fixture.h"
#include "face/wait_loop.h"
#include "jzsane_face.h"

namespace {

namespace fs = std::filesystem;

// Device id with vendor 0x3072 in the high 16 bits and product 0x0520 in the low 16, matching the
// second device the fixture lists.
constexpr uint32_t kId = 0x30720520;
// Driver handle under which raise_page and raise_event deliver pages and events to the backend
// callback.
const SCANNERHANDLE kDriverHandle = reinterpret_cast<SCANNERHANDLE>(0x1000);

jz_scanner_device device(uint16_t vid, uint16_t pid, const char* name) {
    jz_scanner_device d{};
    d.vid = vid;
    d.pid = pid;
    std::strcpy(d.name, name);
    return d;
}

class FaceTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        std::string templ = (fs::temp_directory_path() / "facetest-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root = templ;
        fs::create_directories(root / "tmp");
        // TMPDIR is pointed at root/tmp so the per-process image folder lands inside the test
        // directory, and SCANHOST_CONFIG_DIR at root/config for settings files. The previous
        // TMPDIR is saved for TearDown.
        const char* tmp = getenv("TMPDIR");
        saved_tmp = tmp ? tmp : "";
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        setenv("SCANHOST_CONFIG_DIR", (root / "config").c_str(), 1);
        // Two devices, so a lookup must match on vendor and product rather than take the first
        // entry.
        driver().devices = {device(0x1111, 0x2222, "other"), device(0x3072, 0x0520, "dev")};
        ASSERT_EQ(initialize(nullptr), 0);
    }
    void TearDown() override {
        // The face is uninitialised before the base fixture tears down; then TMPDIR is restored
        // and the directory removed.
        uninitialize();
        BackendTest::TearDown();
        if (saved_tmp.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", saved_tmp.c_str(), 1);
        }
        unsetenv("SCANHOST_CONFIG_DIR");
        fs::remove_all(root);
    }

    ISaneInvoker* open() {
        ISaneInvoker* scanner = nullptr;
        EXPECT_EQ(open_scanner(kId, &scanner), 0);
        return scanner;
    }

    // Folder for page files, jzsane-<pid> under TMPDIR.
    fs::path image_folder() const { return root / "tmp" / ("jzsane-" + std::to_string(getpid())); }

    // One grey page of 4 x 2 pixels through the driver callback.
    static void raise_page() {
        uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        sane_image page{};
        // A grey 8-bit page of 4 pixels and 4 bytes per line, 2 lines, last_frame 1.
        page.header = {SANE_FRAME_GRAY, 1, 4, 4, 2, 8};
        page.data = rows;
        fake_scanner::raise(kDriverHandle, SANE_EVENT_IMAGE_OK, &page, nullptr);
    }
    static void raise_event(int event) {
        unsigned int flag = 0;
        // Events carry an empty text and a flag word the backend may write.
        fake_scanner::raise(kDriverHandle, event, const_cast<char*>(""), &flag);
    }

    fs::path root;
    std::string saved_tmp;
};

TEST_F(FaceTest, ExportsFindDevicesById) {
    // 0x11112222 matches the first device (vendor 0x1111, product 0x2222); 0x30720521 differs in
    // the product and matches none.
    EXPECT_TRUE(is_scanner_online(kId));
    EXPECT_TRUE(is_scanner_online(0x11112222));
    EXPECT_FALSE(is_scanner_online(0x30720521));
    // A null output gives 256. An unknown id gives 0xDE00 and leaves the output null.
    EXPECT_EQ(open_scanner(kId, nullptr), 256);
    ISaneInvoker* none = nullptr;
    EXPECT_EQ(open_scanner(0x30720521, &none), 0xDE00);
    EXPECT_EQ(none, nullptr);

    ISaneInvoker* scanner = open();
    ASSERT_NE(scanner, nullptr);
    EXPECT_TRUE(scanner->is_online());
    // is_online asks the driver each time, so once the device leaves the driver's list it reads
    // false.
    driver().devices.pop_back();
    EXPECT_FALSE(scanner->is_online());
    EXPECT_EQ(scanner->release(), 0);
}

TEST_F(FaceTest, PagesAndEventsAreQueuedInOrder) {
    ISaneInvoker* scanner = open();
    // Header mode 1 stores pages with the file header, so each page is 14 + 40 + a 1024-byte
    // palette + two 4-byte rows.
    scanner->set_header_mode(1);
    // A file already at the third name sends that page to a file, which shows its name.
    fs::create_directories(image_folder());
    std::ofstream(image_folder() / "img_00003.bmp") << "x";
    raise_event(SANE_EVENT_WORKING);
    for (int i = 0; i < 3; ++i) raise_page();
    raise_event(SANE_EVENT_SCAN_FINISHED);
    raise_event(SANE_EVENT_STATUS);  // not queued

    // wait_images(0) returns the number already queued without waiting.
    EXPECT_EQ(scanner->wait_images(0), 3);
    scan_img_params params{};
    uint64_t size = 0;
    ASSERT_TRUE(scanner->peek_image(&params, &size));
    EXPECT_EQ(params.pixels_per_line, 4);
    EXPECT_EQ(size, 14u + 40 + 1024 + 8);
    std::vector<IScanImg*> pages;
    while (IScanImg* img = scanner->take_image()) pages.push_back(img);
    ASSERT_EQ(pages.size(), 3u);
    // The first page is small and stays in memory, so its path is empty; the third went to the
    // file that already existed.
    EXPECT_STREQ(pages[0]->file_path(), "");
    EXPECT_EQ(fs::path(pages[2]->file_path()), image_folder() / "img_00003.bmp");
    // The two queued events come back in the order raised, then 0 for an empty queue.
    EXPECT_EQ(scanner->next_event(), 8);
    EXPECT_EQ(scanner->next_event(), 11);
    EXPECT_EQ(scanner->next_event(), 0);
    EXPECT_FALSE(scanner->peek_image(nullptr, nullptr));
    // Pages outlive their scanner.
    EXPECT_EQ(scanner->release(), 0);
    for (IScanImg* img : pages) EXPECT_EQ(img->release(), 0);
    // Releasing the last reference to a file-backed page deletes its file, since keep_file was not
    // set.
    EXPECT_FALSE(fs::exists(image_folder() / "img_00003.bmp"));
}

TEST_F(FaceTest, ImageFolderIsPrivateToTheProcess) {
    ISaneInvoker* scanner = open();
    // The image folder is created with owner-only permissions (0700), and the config/jzsane
    // directory is created at open.
    EXPECT_EQ(fs::status(image_folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_directory(root / "config" / "jzsane"));
    scanner->release();
}

TEST_F(FaceTest, StartRetriesNoDocsOnlyAfterAGoodStart) {
    int format_reads = 0;
    // Counts reads of the image format and answers every other control as unsupported.
    driver().on_control = [&](unsigned int code, void* data, unsigned int*) {
        if (code != JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT) return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
        ++format_reads;
        *static_cast<jz_scanner_image_format*>(data) = {2, 7, 0, 9};
        return JZ_SCANNER_OK;
    };
    ISaneInvoker* scanner = open();
    driver().start_result = JZ_SCANNER_ERR_DEVICE_NO_PAPER;
    // A no-paper result before any good start is returned at once: the driver is started once and
    // the format is not read.
    EXPECT_EQ(scanner->start(), JZ_SCANNER_ERR_DEVICE_NO_PAPER);
    EXPECT_EQ(driver().started.size(), 1u);
    EXPECT_EQ(format_reads, 0);

    driver().start_result = JZ_SCANNER_OK;
    // A good start reads the image format once.
    EXPECT_EQ(scanner->start(), 0);
    EXPECT_EQ(format_reads, 1);
    driver().start_result = JZ_SCANNER_ERR_DEVICE_NO_PAPER;
    // Once a start has succeeded, a no-paper result is retried once, so the start count goes from
    // 2 to 4.
    EXPECT_EQ(scanner->start(), JZ_SCANNER_ERR_DEVICE_NO_PAPER);
    EXPECT_EQ(driver().started.size(), 4u);
    scanner->release();
}

TEST_F(FaceTest, CompressionCodeSurvivesTheFormatReadAtStart) {
    // Only the image format control is answered; start reads it, and the page raised afterwards is
    // stored by what it reports even though header mode 1 was set.
    driver().on_control = [](unsigned int code, void* data, unsigned int*) {
        if (code != JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT) return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
        *static_cast<jz_scanner_image_format*>(data) = {0, 0, 3, 0};
        return JZ_SCANNER_OK;
    };
    ISaneInvoker* scanner = open();
    scanner->set_header_mode(1);
    scanner->start();
    raise_page();
    // Format word 0 from the driver: rows only, no bitmap header.
    IScanImg* img = scanner->take_image();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->header_size(), 0);
    // Without bitmap padding, the 4-byte grey rows keep stride 4.
    EXPECT_EQ(img->stride(), 4);
    img->release();
    scanner->release();
}

TEST_F(FaceTest, CompressionFiveHandsTheRowsToTheDriverForConversion) {
    // Bytes the fake conversion returns; the test checks that the page then carries them
    // unchanged.
    static const uint8_t kConverted[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 2};
    std::string source_path;
    bool source_was_bitmap = false;
    int frees = 0;
    // Handles the conversion request by reading the first two bytes of the source file and
    // checking that the request marks a file source and compression 5. It returns a malloc'd copy
    // of kConverted, which the FREE_CONVERTED control frees.
    driver().on_control = [&](unsigned int code, void* data, unsigned int*) {
        if (code == JZ_SCANNER_CONTROL_CONVERT_IMAGE) {
            auto* request = static_cast<jz_scanner_convert_request*>(data);
            source_path.assign(request->path, request->path_length);
            std::ifstream source(source_path, std::ios::binary);
            char magic[2] = {};
            source.read(magic, 2);
            source_was_bitmap = magic[0] == 'B' && magic[1] == 'M' && request->src_is_file == 1 &&
                                request->dst_compression == 5;
            request->result = static_cast<uint8_t*>(std::malloc(sizeof kConverted));
            std::memcpy(request->result, kConverted, sizeof kConverted);
            request->result_length = sizeof kConverted;
            return JZ_SCANNER_OK;
        }
        if (code == JZ_SCANNER_CONTROL_FREE_CONVERTED) {
            std::free(data);
            ++frees;
            return JZ_SCANNER_OK;
        }
        return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
    };
    ISaneInvoker* scanner = open();
    // Header mode 2 with format words (5, 0) routes each page through the driver's conversion.
    scanner->set_header_mode(2);
    scanner->set_format_words(5, 0);
    raise_page();
    IScanImg* img = scanner->take_image();
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(source_was_bitmap);
    // The page is written as a bitmap to img_00001.bmp.tmp in the image folder, handed to the
    // driver by path, and deleted after conversion. The converted buffer is freed exactly once.
    EXPECT_EQ(fs::path(source_path), image_folder() / "img_00001.bmp.tmp");
    EXPECT_FALSE(fs::exists(source_path));
    EXPECT_EQ(frees, 1);
    // The page now holds the converted bytes and reports 1 bit per pixel, frame format 0 and 1
    // byte per line.
    EXPECT_EQ(img->data_size(), sizeof kConverted);
    EXPECT_EQ(img->bits_per_pixel(), 1);
    EXPECT_EQ(img->frame_format(), 0);
    scan_img_params params{};
    img->parameters(&params);
    EXPECT_EQ(params.bytes_per_line, 1);
    uint8_t head[2];
    uint32_t length = 2;
    EXPECT_EQ(img->copy_data(head, &length, 0, 0), 0);
    EXPECT_EQ(head[0], 'I');
    img->release();
    scanner->release();
}

// The wait loop with scripted steps: each step may queue pages or an event.
struct ScriptedWait : jzsane::face::wait_hooks {
    std::vector<int> events;  // the event seen at each step (0: none)
    int images_at_step = -1;  // step from which one page is queued
    int steps = 0;
    int stops = 0;
    int closes = 0;
    // One page counts as queued once steps reaches images_at_step; -1 means never.
    int image_count() override { return images_at_step >= 0 && steps >= images_at_step ? 1 : 0; }
    // Reads the scripted event for the step just taken (index steps - 1), and 0 once the script
    // runs out.
    int next_event() override {
        return steps - 1 < static_cast<int>(events.size()) ? events[steps - 1] : 0;
    }
    void step() override { ++steps; }
    void stop_scan() override { ++stops; }
    void close_windows() override { ++closes; }
};

TEST(FaceWait, EndsOnPagesEventsOrTime) {
    // The expected step counts fit one step per started 10 ms: 25 ms takes 3, 45 ms takes 5 and 10
    // ms takes 1, while -1 waits without limit. Pages already queued return 1 before any step.
    // Code 11 ends the wait and closes the windows, 4096 also stops the scan, 4097 only closes,
    // and 8 and 4098 keep waiting.
    struct Case {
        const char* name;
        int timeout;
        std::vector<int> events;
        int images_at_step;
        int result, steps, stops, closes;
    } cases[] = {
        {"25 ms without pages", 25, {}, -1, 0, 3, 0, 0},
        {"10 ms", 10, {}, -1, 0, 1, 0, 0},
        {"pages already queued", 25, {}, 0, 1, 0, 0, 0},
        {"pages arrive", -1, {}, 4, 1, 4, 0, 0},
        {"scan finished", -1, {8, 0, 11}, -1, 0, 3, 0, 1},
        {"cancel stops the scan", -1, {0, 4096}, -1, 0, 2, 1, 1},
        {"settings OK", 1000, {4097}, -1, 0, 1, 0, 1},
        {"other codes keep waiting", 45, {8, 4098, 8}, -1, 0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWait hooks;
        hooks.events = c.events;
        hooks.images_at_step = c.images_at_step;
        EXPECT_EQ(jzsane::face::wait_for_images(c.timeout, hooks), c.result);
        EXPECT_EQ(hooks.steps, c.steps);
        EXPECT_EQ(hooks.stops, c.stops);
        EXPECT_EQ(hooks.closes, c.closes);
    }
}

// Options of a small device, by title; option 7 has spaces before its title.
void describe_options(fake_scanner::State& s) {
    // Options 1 to 9, each as the JSON the driver returns for it; the face binds its slots by
    // these titles.
    s.options = {
        {1,
         R"({"title":"颜色模式","type":"string","size":32,"cur":"24位彩色","default":"24位彩色",)"
         R"("range":["黑白","256级灰度","24位彩色"]})"},
        {2, R"({"title":"纸张尺寸","type":"string","size":32,"cur":"A4","default":"A4",)"
            R"("range":["A4","A4横向","A3","匹配原始尺寸"]})"},
        {3,
         R"({"title":"扫描张数","type":"string","size":32,"cur":"连续扫描","default":"连续扫描",)"
         R"("range":["连续扫描","扫描指定张数"]})"},
        {4, R"({"title":"扫描数量","type":"int","size":4,"cur":1,"default":1,)"
            R"("range":{"min":1,"max":500}})"},
        {5, R"({"title":"亮度值","type":"int","size":4,"cur":300,"default":200,)"
            R"("range":{"min":100,"max":600}})"},
        {6, R"({"title":"伽马值","type":"float","size":4,"cur":0.5,"default":0.5,)"
            R"("range":{"min":0.5,"max":2}})"},
        {7, R"({"title":"  分辨率","type":"int","size":4,"cur":300,"default":200,)"
            R"("range":[100,200,300]})"},
        {8, R"({"title":"自动纠偏","type":"bool","size":4,"cur":true,"default":false})"},
        {9, R"({"title":"文稿方向","type":"string","size":32,"cur":"90°","default":"0°",)"
            R"("range":["0°","90°","180°","-90°"]})"},
    };
    s.option_count = 10;
}

// Collects what enumerate_values reports: the values by type and the role flags of each.
// stop_after is the count after which the callback asks to stop.
struct Report {
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<std::string> texts;
    std::vector<int> flags;
    size_t stop_after = 100;
};

template <typename T>
bool collect(const void* value, int flags, void* param) {
    auto* report = static_cast<Report*>(param);
    T v{};
    if constexpr (std::is_same_v<T, std::string>) {
        v = static_cast<const char*>(value);
        report->texts.push_back(v);
    } else {
        std::memcpy(&v, value, sizeof v);
        if constexpr (std::is_same_v<T, float>) {
            report->floats.push_back(v);
        } else {
            report->ints.push_back(static_cast<int32_t>(v));
        }
    }
    report->flags.push_back(flags);
    return report->flags.size() < report->stop_after;
}

class FaceOptions : public FaceTest {
  protected:
    void SetUp() override {
        FaceTest::SetUp();
        describe_options(driver());
        scanner = open();
    }
    void TearDown() override {
        scanner->release();
        FaceTest::TearDown();
    }
    ISaneInvoker* scanner = nullptr;
};

TEST_F(FaceOptions, TitlesBindSlotsAndIdsStartAt768) {
    // Slots bind by title, so resolution matches option 7 despite the leading spaces in its title.
    // A slot with no matching title reads -1, and the black-and-white threshold reads the fixed id
    // 0x8836.
    EXPECT_EQ(scanner->option_id_resolution(), 7);
    EXPECT_EQ(scanner->option_id_colour_mode(), 1);
    EXPECT_EQ(scanner->option_id_multistream_type(), -1);
    EXPECT_EQ(scanner->option_id_multistream_type_code(), -1);
    EXPECT_EQ(scanner->option_id_bw_threshold(), 0x8836);
    // Code views in the order their titles are met, then the device controls.
    EXPECT_EQ(scanner->option_id_grey_mode_code(), 768);
    EXPECT_EQ(scanner->option_id_colour_mode_code(), 769);
    EXPECT_EQ(scanner->option_id_paper_code(), 770);
    // Code views are numbered from 768 in the order met: paper takes 770 to 773, orientation 774,
    // and the device controls follow from 775.
    EXPECT_EQ(scanner->option_id_paper_max_auto_crop(), 773);
    EXPECT_EQ(scanner->option_id_orientation_angle(), 774);
    EXPECT_EQ(scanner->option_id_power_off_time(), 775);
    EXPECT_EQ(scanner->option_id_driver_version(), 783);

    int type = 0, constraint = 0, size = 0;
    // The float option 6 reads type 3, constraint 2 and size 4, and the text option 1 reads type 4
    // and constraint 1. An unknown id gives false.
    ASSERT_TRUE(scanner->option_info(6, &type, &constraint, &size));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(constraint, 2);
    EXPECT_EQ(size, 4);
    ASSERT_TRUE(scanner->option_info(1, &type, &constraint, &size));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(constraint, 1);
    EXPECT_FALSE(scanner->option_info(40, &type, &constraint, &size));
}

TEST_F(FaceOptions, RangeEnumerationSortsRolesAndEndsWithTheStep) {
    Report brightness;
    // A range yields its minimum, default, current and maximum in ascending value, then the step
    // (0 here). The flags mark roles: 1 default, 2 current, 4 minimum, 8 maximum, 16 step.
    ASSERT_TRUE(scanner->enumerate_values(5, collect<int32_t>, &brightness));
    EXPECT_EQ(brightness.ints, (std::vector<int32_t>{100, 200, 300, 600, 0}));
    EXPECT_EQ(brightness.flags, (std::vector<int>{4, 1, 2, 8, 16}));

    Report gamma;  // current and default are the minimum
    ASSERT_TRUE(scanner->enumerate_values(6, collect<float>, &gamma));
    EXPECT_EQ(gamma.floats, (std::vector<float>{0.5f, 2.0f, 0.0f}));
    // Minimum, default and current coincide at 0.5, so one entry carries 1 | 2 | 4 = 7.
    EXPECT_EQ(gamma.flags, (std::vector<int>{7, 8, 16}));

    Report stopped;
    // The callback asks to stop after two values, and the enumeration still reports success.
    stopped.stop_after = 2;
    ASSERT_TRUE(scanner->enumerate_values(5, collect<int32_t>, &stopped));
    EXPECT_EQ(stopped.ints.size(), 2u);
}

TEST_F(FaceOptions, ListAndPlainEnumeration) {
    Report colour;
    // A list yields each entry in order; the third is both current and default, hence flag 3.
    ASSERT_TRUE(scanner->enumerate_values(1, collect<std::string>, &colour));
    EXPECT_EQ(colour.texts, (std::vector<std::string>{"黑白", "256级灰度", "24位彩色"}));
    EXPECT_EQ(colour.flags, (std::vector<int>{0, 0, 3}));

    Report resolution;
    // For resolution, default 200 gets flag 1 and current 300 gets flag 2.
    ASSERT_TRUE(scanner->enumerate_values(7, collect<int32_t>, &resolution));
    EXPECT_EQ(resolution.ints, (std::vector<int32_t>{100, 200, 300}));
    EXPECT_EQ(resolution.flags, (std::vector<int>{0, 1, 2}));

    Report deskew;  // no constraint: current, then the differing default
    ASSERT_TRUE(scanner->enumerate_values(8, collect<uint8_t>, &deskew));
    EXPECT_EQ(deskew.ints, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(deskew.flags, (std::vector<int>{2, 1}));

    Report count;  // continuous scanning: the count reads -1
    ASSERT_TRUE(scanner->enumerate_values(4, collect<int32_t>, &count));
    EXPECT_EQ(count.ints, (std::vector<int32_t>{-1}));
    EXPECT_EQ(count.flags, (std::vector<int>{3}));
}

TEST_F(FaceOptions, CodeViewsReadAndWriteTheirTexts) {
    Report grey;  // only the current code; 24-bit colour is not a grey code
    ASSERT_TRUE(scanner->enumerate_values(768, collect<int32_t>, &grey));
    EXPECT_EQ(grey.ints, (std::vector<int32_t>{-1}));

    Report colour;
    ASSERT_TRUE(scanner->enumerate_values(769, collect<int32_t>, &colour));
    // The colour code view lists codes 0 to 2 for the three texts, with the current one marked 3,
    // then a further code, 2572, with no flags.
    EXPECT_EQ(colour.ints, (std::vector<int32_t>{0, 1, 2, 2572}));
    EXPECT_EQ(colour.flags, (std::vector<int>{0, 0, 3, 0}));

    Report angle;
    ASSERT_TRUE(scanner->enumerate_values(774, collect<float>, &angle));
    // Orientation reads as degrees: current 90° first, then default 0°.
    EXPECT_EQ(angle.floats, (std::vector<float>{90.0f, 0.0f}));

    // Each case sets a code view and names the option and text the driver must receive. Ids 768 to
    // 770 take an int32 code, and 771 to 773 take a one-byte flag.
    struct SetCase {
        int id;
        int32_t value;
        int option;
        const char* text;
    } sets[] = {
        {768, 1, 1, "256级灰度"},     {768, 9, 1, "24位彩色"},     {769, 0, 1, "黑白"},
        {769, 77, 1, "颜色自动识别"}, {770, 11, 2, "A3"},          {771, 1, 2, "A4横向"},
        {772, 1, 2, "匹配原始尺寸"},  {773, 0, 2, "最大扫描尺寸"},
    };
    for (const SetCase& c : sets) {
        driver().sets.clear();
        int32_t value = c.value;
        uint8_t flag = static_cast<uint8_t>(c.value);
        void* arg = c.id == 768 || c.id == 769 || c.id == 770 ? static_cast<void*>(&value)
                                                              : static_cast<void*>(&flag);
        scanner->set_value(c.id, arg);
        ASSERT_FALSE(driver().sets.empty()) << c.id << " " << c.value;
        EXPECT_EQ(driver().sets.back().option, c.option);
        EXPECT_STREQ(reinterpret_cast<const char*>(driver().sets.back().bytes.data()), c.text)
            << c.id << " " << c.value;
    }
    int32_t unknown_paper = 999;
    // A paper code with no matching text is refused with 256.
    EXPECT_EQ(scanner->set_value(770, &unknown_paper), 256);

    // The expected texts fit reducing the angle modulo 360 to the nearest quarter turn: -270 →
    // 90°, 725 → 5 → 0°, 250 → -90°. 45 gives the automatic text instead.
    struct AngleCase {
        float angle;
        const char* text;
    } angles[] = {{-270, "90°"}, {100, "90°"}, {200, "180°"},
                  {250, "-90°"}, {725, "0°"},  {45, "自动文本方向识别"}};
    for (const AngleCase& c : angles) {
        driver().sets.clear();
        float angle = c.angle;
        scanner->set_value(774, &angle);
        ASSERT_FALSE(driver().sets.empty());
        EXPECT_STREQ(reinterpret_cast<const char*>(driver().sets.back().bytes.data()), c.text)
            << c.angle;
    }
}

TEST_F(FaceOptions, SettingACountLeavesContinuousScanning) {
    int32_t count = 5;
    // Setting a count first switches option 3 from continuous scanning to a set number of sheets,
    // then writes option 4.
    EXPECT_EQ(scanner->set_value(4, &count), 0);
    ASSERT_EQ(driver().sets.size(), 2u);
    EXPECT_EQ(driver().sets[0].option, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(driver().sets[0].bytes.data()), "扫描指定张数");
    EXPECT_EQ(driver().sets[1].option, 4);

    int32_t resolution = 200;
    EXPECT_EQ(scanner->set_value(7, &resolution), 0);
    uint8_t on = 1;
    EXPECT_EQ(scanner->set_value(8, &on), 0);
    // A bool reaches the driver as a single byte.
    EXPECT_EQ(driver().sets.back().bytes, (std::vector<uint8_t>{1}));
}

TEST_F(FaceOptions, PagesCarryTheDeviceResolution) {
    // Reads the pixels per metre at byte 24 of a fresh page's default 40-byte info header.
    const auto pixels_per_metre = [&] {
        raise_page();
        IScanImg* img = scanner->take_image();
        uint8_t header[40];
        uint32_t length = sizeof header;
        EXPECT_EQ(img->copy_data(header, &length, 0, 0), 0);
        img->release();
        uint32_t ppm = 0;
        std::memcpy(&ppm, header + 24, sizeof ppm);
        return ppm;
    };
    EXPECT_EQ(pixels_per_metre(), 11811u);  // the device reads 300 at open
    int32_t resolution = 200;
    ASSERT_EQ(scanner->set_value(7, &resolution), 0);
    // 200 dpi gives 200 / 0.0254 = 7874 pixels per metre.
    EXPECT_EQ(pixels_per_metre(), 7874u);
}

TEST_F(FaceOptions, SettingsTextExportImport) {
    unsigned int length = 0;
    // With no buffer the needed length is reported along with 258; the empty text needs 4.
    EXPECT_EQ(scanner->export_settings(nullptr, &length), 258);
    EXPECT_EQ(length, 4u);  // no settings yet: the empty text

    // Text that is not base64 is refused with 274.
    EXPECT_EQ(scanner->import_settings("not base64!"), 274);
    // {"E4BAAEE5BAA6E580BC": "2C010000"}: brightness (亮度值) 300; plus an unknown title.
    const std::string json = R"({"E4BAAEE5BAA6E580BC":"2C010000","4142":"00"})";
    // Base64Encode is called once with no output to learn the size, then again to fill the string.
    size_t size = 0;
    JzBase_Base64Encode(json.data(), json.size(), nullptr, &size);
    std::string text(size, '\0');
    JzBase_Base64Encode(json.data(), json.size(), text.data(), &size);
    driver().sets.clear();
    // Only the known title is set on the driver; the unknown one is skipped without failing the
    // import.
    EXPECT_EQ(scanner->import_settings(text.c_str()), 0);
    ASSERT_EQ(driver().sets.size(), 1u);
    EXPECT_EQ(driver().sets[0].option, 5);

    length = 4;
    char small[4];
    // A 4-byte buffer is too small, so 258 again, with length set to the text size plus 4.
    EXPECT_EQ(scanner->export_settings(small, &length), 258);
    EXPECT_EQ(length, text.size() + 4);
    std::vector<char> buffer(length);
    EXPECT_EQ(scanner->export_settings(buffer.data(), &length), 0);
    // Export returns the imported text unchanged.
    EXPECT_EQ(std::string(buffer.data()), text);
}

TEST_F(FaceTest, SettingsFileIsReadAtOpen) {
    const std::string json = R"({"41":"01000000"})";
    size_t size = 0;
    JzBase_Base64Encode(json.data(), json.size(), nullptr, &size);
    std::string text(size, '\0');
    JzBase_Base64Encode(json.data(), json.size(), text.data(), &size);
    fs::create_directories(root / "config" / "jzsane");
    // The settings file is named after the device and sits in config/jzsane. Open reads it, and
    // export returns its text unchanged.
    std::ofstream(root / "config" / "jzsane" / "dev") << text;
    ISaneInvoker* scanner = open();
    unsigned int length = 100;
    char buffer[100];
    EXPECT_EQ(scanner->export_settings(buffer, &length), 0);
    EXPECT_EQ(std::string(buffer), text);
    scanner->release();
}

TEST_F(FaceTest, ObjectsReleasedInAnyOrder) {
    ISaneInvoker* first = open();
    ISaneInvoker* second = open();
    raise_page();  // the newer object of a handle receives its events
    IScanImg* img = second->take_image();
    ASSERT_NE(img, nullptr);
    // The older object of the same handle receives nothing.
    EXPECT_EQ(first->take_image(), nullptr);
    raise_page();  // stays queued: released with its scanner
    EXPECT_EQ(second->release(), 0);
    raise_page();  // nobody holds the handle now
    // With second released, new pages have no receiver, and first still sees none.
    EXPECT_EQ(first->wait_images(0), 0);
    uninitialize();
    // A scanner after uninitialize answers as a closed device would, without
    // bringing the driver back up.
    const int initializations = driver().initialize_calls;
    EXPECT_EQ(first->stop(), 0);
    EXPECT_FALSE(first->paper_ready());
    EXPECT_EQ(first->start(), 256);
    int32_t value = 1;
    EXPECT_EQ(first->set_value(1, &value), 256);
    EXPECT_FALSE(first->option_info(1, nullptr, nullptr, nullptr));
    EXPECT_EQ(driver().initialize_calls, initializations);
    EXPECT_TRUE(driver().started.empty());
    EXPECT_EQ(first->release(), 0);
    // The page taken earlier still answers after its scanner and the face are gone.
    EXPECT_EQ(img->height(), 2);
    EXPECT_EQ(img->release(), 0);
}

TEST_F(FaceTest, EightThreadsTakeAndReleasePagesOfOneScanner) {
    ISaneInvoker* scanner = open();
    // Eight host threads take pages while one thread raises 400. The hosts loop until the driver
    // thread has finished and the queue is empty, so the count checks that every page is taken
    // exactly once.
    constexpr int kPages = 400;
    std::atomic<int> taken{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 8; ++t) {
        hosts.emplace_back([&] {
            while (!done.load() || scanner->peek_image(nullptr, nullptr)) {
                IScanImg* img = scanner->take_image();
                if (!img) {
                    std::this_thread::yield();
                    continue;
                }
                // Each page is referenced twice and released twice while the other hosts work on
                // the same queue.
                img->add_ref();
                uint32_t length = 8;
                uint8_t rows[8];
                // 54 + 1024 - 14 = 1064 is the default 40-byte info header plus the 1024-byte
                // palette, so the 8 bytes read are both rows.
                img->copy_data(rows, &length, 54 + 1024 - 14, 0);
                img->release();
                img->release();
                ++taken;
            }
        });
    }
    std::thread driver_thread([] {
        for (int i = 0; i < kPages; ++i) raise_page();
    });
    driver_thread.join();
    // done is set only after every page has been raised, so no host can leave while pages are
    // still to come.
    done = true;
    for (std::thread& t : hosts) t.join();
    EXPECT_EQ(taken.load(), kPages);
    scanner->release();
}

}  // namespace

namespace {

// Multi-stream output, the page mode and a paper outside the portrait/landscape pairs.
class FaceCodeViews : public FaceTest {
  protected:
    void SetUp() override {
        FaceTest::SetUp();
        // Option 1 is the multi-stream switch, 2 its type, 3 the page mode and 4 the paper, which
        // offers no landscape entry.
        driver().options = {
            {1, R"({"title":"多流输出","type":"bool","size":4,"cur":false,"default":false})"},
            {2, R"({"title":"多流输出类型","type":"string","size":32,"cur":"彩色+黑白",)"
                R"("default":"彩色+灰度","range":["彩色+灰度+黑白","彩色+灰度","彩色+黑白"]})"},
            {3, R"({"title":"扫描页面","type":"string","size":32,"cur":"对折","default":"双面",)"
                R"("range":["单面","双面","对折","跳过空白页（通用）"]})"},
            {4, R"({"title":"纸张尺寸","type":"string","size":32,"cur":"A3","default":"A4",)"
                R"("range":["A4","A3"]})"},
        };
        driver().option_count = 5;
        scanner = open();
    }
    void TearDown() override {
        scanner->release();
        FaceTest::TearDown();
    }
    // The texts and words the driver was given since the last call.
    std::vector<std::pair<int, std::string>> sets() {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& call : driver().sets) {
            out.emplace_back(call.option, call.length == 1
                                              ? std::to_string(call.bytes[0])
                                              : reinterpret_cast<const char*>(call.bytes.data()));
        }
        driver().sets.clear();
        return out;
    }
    ISaneInvoker* scanner = nullptr;
};

using Sets = std::vector<std::pair<int, std::string>>;

TEST_F(FaceCodeViews, MultiStreamTypeSwitchesTheOutputFirst) {
    const int id = scanner->option_id_multistream_type_code();
    // The multi-stream type is the first code view met, so it gets 768.
    EXPECT_EQ(id, 768);
    Report codes;
    ASSERT_TRUE(scanner->enumerate_values(id, collect<int32_t>, &codes));
    // The codes run from -1 to 3. Among the type texts, the default (code 1) is flagged 1 and the
    // current (code 2) is flagged 2.
    EXPECT_EQ(codes.ints, (std::vector<int32_t>{-1, 0, 1, 2, 3}));
    EXPECT_EQ(codes.flags, (std::vector<int>{0, 0, 1, 2, 0}));

    int32_t code = 1;
    // A code first turns the switch on, then writes its text. -1 only turns the switch off, and an
    // unknown code writes nothing and gives 256.
    EXPECT_EQ(scanner->set_value(id, &code), 0);
    EXPECT_EQ(sets(), (Sets{{1, "1"}, {2, "彩色+灰度"}}));
    code = -1;
    EXPECT_EQ(scanner->set_value(id, &code), 0);
    EXPECT_EQ(sets(), (Sets{{1, "0"}}));
    code = 7;
    EXPECT_EQ(scanner->set_value(id, &code), 256);
    EXPECT_EQ(sets(), Sets{});
}

TEST_F(FaceCodeViews, PageModeFlagsRestoreTheDefaultText) {
    Report folded;
    // The page-mode flags read as bools: the folded flag is current 1 because the page mode is 对折,
    // with default 0.
    ASSERT_TRUE(
        scanner->enumerate_values(scanner->option_id_folded_sheet(), collect<uint8_t>, &folded));
    EXPECT_EQ(folded.ints, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(folded.flags, (std::vector<int>{2, 1}));

    uint8_t off = 0, on = 1;
    // Turning the folded flag off restores the default text 双面. Turning skip-blank on writes its
    // own text, and turning duplex off writes 单面.
    EXPECT_EQ(scanner->set_value(scanner->option_id_folded_sheet(), &off), 0);
    EXPECT_EQ(scanner->set_value(scanner->option_id_skip_blank_general(), &on), 0);
    EXPECT_EQ(scanner->set_value(scanner->option_id_duplex(), &off), 0);
    EXPECT_EQ(sets(), (Sets{{3, "双面"}, {3, "跳过空白页（通用）"}, {3, "单面"}}));

    // A3 has no landscape twin.
    EXPECT_EQ(scanner->set_value(scanner->option_id_paper_landscape(), &on), 0xDE01);
    Report landscape;
    // Enumerating that flag fails for the same paper.
    EXPECT_FALSE(scanner->enumerate_values(scanner->option_id_paper_landscape(), collect<uint8_t>,
                                           &landscape));
}

TEST_F(FaceTest, DeviceControlsReadAndWriteThroughControlCodes) {
    std::vector<std::pair<unsigned int, int32_t>> writes;
    // The fake driver answers the device-control reads with fixed words. For the serial number it
    // answers a null buffer with INSUFFICIENT_MEMORY and length 6, and it records every other
    // control as a write of its first int32.
    driver().on_control = [&](unsigned int code, void* data, unsigned int* len) {
        const auto word = [&](int32_t value) {
            std::memcpy(data, &value, sizeof value);
            return JZ_SCANNER_OK;
        };
        switch (code) {
            case JZ_SCANNER_CONTROL_GET_POWER_OFF_TIME:
                return word(5);
            case JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT:
                return word(0);
            case JZ_SCANNER_CONTROL_GET_SLEEP_LEVEL:
                return word(6);
            case JZ_SCANNER_CONTROL_GET_QUIET_MODE:
                return word(1);
            case JZ_SCANNER_CONTROL_GET_SERIAL_NUMBER:
                if (!data) {
                    *len = 6;
                    return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
                }
                std::memcpy(data, "SN123", 6);
                return JZ_SCANNER_OK;
            default: {
                int32_t value = 0;
                std::memcpy(&value, data, sizeof value);
                writes.emplace_back(code, value);
                return JZ_SCANNER_OK;
            }
        }
    };
    ISaneInvoker* scanner = open();
    // Expected values and flags per control. The power-off list has its default first and the
    // current 5 last; the image format has current 0 and default 2. Sleep levels 0 to 7 mark the
    // minimum, default 4, current 6 and maximum.
    struct EnumCase {
        int id;
        std::vector<int32_t> values;
        std::vector<int> flags;
    } enums[] = {
        {scanner->option_id_power_off_time(), {0, 0, 0, 0, 0, 5}, {1, 0, 0, 0, 0, 2}},
        {scanner->option_id_image_format(), {2, 0, 4}, {1, 2, 0}},
        {scanner->option_id_sleep_level(), {0, 1, 2, 3, 4, 5, 6, 7}, {4, 0, 0, 0, 1, 0, 2, 8}},
    };
    for (const EnumCase& c : enums) {
        Report report;
        ASSERT_TRUE(scanner->enumerate_values(c.id, collect<int32_t>, &report)) << c.id;
        EXPECT_EQ(report.ints, c.values) << c.id;
        EXPECT_EQ(report.flags, c.flags) << c.id;
    }
    Report quiet;
    ASSERT_TRUE(
        scanner->enumerate_values(scanner->option_id_quiet_mode(), collect<uint8_t>, &quiet));
    EXPECT_EQ(quiet.ints, (std::vector<int32_t>{1}));
    Report serial;
    // The serial number is fetched as size then text, and is reported as the current value only.
    ASSERT_TRUE(scanner->enumerate_values(scanner->option_id_serial_number(), collect<std::string>,
                                          &serial));
    EXPECT_EQ(serial.texts, (std::vector<std::string>{"SN123"}));
    EXPECT_EQ(serial.flags, (std::vector<int>{2}));

    int32_t minutes = 3, five = 5;
    uint8_t on = 1;
    // 3 is written to the driver as 0, while 5 goes out as 5. The paper trigger bool goes out as
    // an int32 1, and the serial number cannot be set, so it yields 256 with no write.
    EXPECT_EQ(scanner->set_value(scanner->option_id_power_off_time(), &minutes), 0);
    EXPECT_EQ(scanner->set_value(scanner->option_id_power_off_time(), &five), 0);
    EXPECT_EQ(scanner->set_value(scanner->option_id_paper_trigger(), &on), 0);
    EXPECT_EQ(scanner->set_value(scanner->option_id_serial_number(), &five), 256);
    EXPECT_EQ(writes, (std::vector<std::pair<unsigned int, int32_t>>{
                          {JZ_SCANNER_CONTROL_SET_POWER_OFF_TIME, 0},
                          {JZ_SCANNER_CONTROL_SET_POWER_OFF_TIME, 5},
                          {JZ_SCANNER_CONTROL_SET_PAPER_TRIGGER, 1}}));
    scanner->release();
}

}  // namespace

namespace {

// Hosts call the interfaces by slot number, so the order is a binary contract.
// On the Itanium C++ ABI a pointer to a virtual member holds 1 + the byte
// offset of its slot.
template <typename Member>
size_t slot_of(Member member) {
    // A member pointer is a function pointer or vtable offset plus a this-adjustment; the
    // static_assert rejects a representation of any other size.
    struct {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } rep;
    static_assert(sizeof member == sizeof rep);
    std::memcpy(&rep, &member, sizeof rep);
    // Virtual slot n is encoded as 1 + n × sizeof(void*); e.g. slot 2 on a 64-bit target is 17,
    // and (17 - 1) / 8 = 2.
    return (rep.ptr - 1) / sizeof(void*);
}

TEST(FaceSlots, InterfacesKeepTheirSlotOrder) {
    EXPECT_EQ(slot_of(&IScanImg::add_ref), 0u);
    EXPECT_EQ(slot_of(&IScanImg::release), 1u);
    EXPECT_EQ(slot_of(&IScanImg::width), 2u);
    EXPECT_EQ(slot_of(&IScanImg::data_window), 10u);
    EXPECT_EQ(slot_of(&IScanImg::parameters), 14u);

    // Slot numbers of ISaneInvoker methods paired with their fixed positions; inserting or moving
    // a member in the interface shifts every later one.
    const std::pair<size_t, size_t> invoker[] = {
        {slot_of(&ISaneInvoker::release), 1},
        {slot_of(&ISaneInvoker::start), 2},
        {slot_of(&ISaneInvoker::take_image), 7},
        {slot_of(&ISaneInvoker::set_value), 13},
        {slot_of(&ISaneInvoker::release_converted), 15},
        {slot_of(&ISaneInvoker::option_id_multistream_output), 16},
        {slot_of(&ISaneInvoker::option_id_resolution), 39},
        {slot_of(&ISaneInvoker::option_id_sheets), 61},
        {slot_of(&ISaneInvoker::option_id_bw_threshold), 69},
        {slot_of(&ISaneInvoker::option_id_multistream_type_code), 70},
        {slot_of(&ISaneInvoker::option_id_colour_enhance_code), 85},
        {slot_of(&ISaneInvoker::option_id_power_off_time), 86},
        {slot_of(&ISaneInvoker::option_id_driver_version), 94},
        {slot_of(&ISaneInvoker::reserved_flag), 95},
        {slot_of(&ISaneInvoker::show_settings), 96},
        {slot_of(&ISaneInvoker::set_header_mode), 100},
        {slot_of(&ISaneInvoker::import_settings), 103},
    };
    for (const auto& [actual, expected] : invoker) EXPECT_EQ(actual, expected);
}

}  // namespace
