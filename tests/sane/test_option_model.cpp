/*
 * Drives the backend's option layer against a fake driver that serves option descriptions as JSON
 * and records every set, notice and control code. A handle opened with events gets only the
 * driver's options. A plain open also gets three extra options that map onto the driver's source
 * and paper settings, and it sees standard texts in place of some driver values. Descriptors are
 * fetched by number and cached per handle, and a set on a freshly reopened handle whose
 * descriptors were never read is refused. Tests cover value encoding per type, activity driven by
 * depend rules, driver replies, reloads and SET_AUTO defaults.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend_fixture.h"

namespace {

// A small scanner: a group, resolution, page mode with a dependent
// sensitivity, a custom-area switch with a dependent edge, paper size, a
// reset button and gamma.
void describe_scanner(fake_scanner::State& s) {
    // Keys are driver option numbers and each value is the JSON the fake returns for that option.
    // Option 4 is active only while option 3 equals one of its listed texts, and option 6 only
    // while option 5 is true, so with these values both start inactive.
    s.options = {
        {1, R"({"name":"grp","title":"基本设置","type":"group"})"},
        {2,
         R"({"name":"resolution","title":"分辨率","type":"int","size":4,"cur":200,"default":200,)"
         R"("range":{"min":100,"max":600}})"},
        {3, R"({"name":"source","title":"扫描页面","type":"string","size":64,"cur":"单面",)"
            R"("default":"单面","range":["单面","双面","跳过空白页（通用）"]})"},
        {4, R"({"name":"blank","title":"跳过空白页灵敏度","type":"int","size":4,"cur":50,)"
            R"("depend_or":["3==跳过空白页（通用）","3==跳过空白页（发票纸）"]})"},
        {5, R"({"name":"custom-area","title":"自定义扫描区域","type":"bool","size":4,"cur":false,)"
            R"("default":false})"},
        {6, R"({"name":"tl-x","title":"扫描区域左侧（mm）","type":"float","size":4,"cur":0.0,)"
            R"("depend_and":["5==true"]})"},
        {7, R"({"name":"paper","title":"纸张尺寸","type":"string","size":64,"cur":"A4",)"
            R"("range":["A4","A3","匹配原始尺寸"]})"},
        {8, R"({"name":"reset","title":"恢复默认设置","type":"button"})"},
        {9, R"({"name":"gamma","title":"伽马值","type":"float","size":4,"cur":1.0,"default":1.5,)"
            R"("range":{"min":0.5,"max":2}})"},
    };
    // The count includes option 0, so the driver options are 1..9.
    s.option_count = 10;
}

// Rewrites the first match of from in the stored JSON. A pattern that does not match is silently
// ignored, so a typo leaves the option unchanged instead of failing the test.
void set_cur(int option, const std::string& from, const std::string& to) {
    std::string& json = fake_scanner::state().options[option];
    const size_t at = json.find(from);
    if (at != std::string::npos) json.replace(at, from.size(), to);
}

class OptionModelTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The scanner is described after the base setup and before any test opens a handle, so
        // every open reads these nine options.
        describe_scanner(driver());
    }
    // Reads every descriptor in order, as a front end does after open.
    void read_all(SANE_Handle h) {
        for (int n = 1; n < 10; ++n)
            ASSERT_NE(sane_jzsane_get_option_descriptor(h, n), nullptr) << n;
    }
    static bool inactive(const SANE_Option_Descriptor* d) { return d->cap & SANE_CAP_INACTIVE; }
};

TEST_F(OptionModelTest, OptionZeroIsTheCount) {
    SANE_Handle h = open_with_events();
    const SANE_Option_Descriptor* d = sane_jzsane_get_option_descriptor(h, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "option-count");
    EXPECT_STREQ(d->desc, "Number of options");
    EXPECT_EQ(d->cap, SANE_CAP_SOFT_DETECT);
    SANE_Int count = 0;
    // info starts at 99 to prove that a GET writes 0 into it.
    SANE_Int info = 99;
    EXPECT_EQ(sane_jzsane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, &info),
              SANE_STATUS_GOOD);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(info, 0);
    // A GET with no value buffer is refused with INVAL.
    EXPECT_EQ(sane_jzsane_control_option(h, 0, SANE_ACTION_GET_VALUE, nullptr, nullptr),
              SANE_STATUS_INVAL);
}

TEST_F(OptionModelTest, DescriptorsAreCachedAndDependentsStartInactive) {
    SANE_Handle h = open_with_events();
    read_all(h);
    // The same pointer comes back twice, so descriptors are cached rather than rebuilt on each
    // call.
    EXPECT_EQ(sane_jzsane_get_option_descriptor(h, 2), sane_jzsane_get_option_descriptor(h, 2));
    EXPECT_TRUE(inactive(sane_jzsane_get_option_descriptor(h, 4)));
    EXPECT_TRUE(inactive(sane_jzsane_get_option_descriptor(h, 6)));
    EXPECT_FALSE(inactive(sane_jzsane_get_option_descriptor(h, 2)));
    // An event-aware open gets no extra options, so 10 is past the end.
    EXPECT_EQ(sane_jzsane_get_option_descriptor(h, 10), nullptr);
    EXPECT_TRUE(logged("set 分辨率 unit to DPI\n"));
}

TEST_F(OptionModelTest, ActivatingAMasterSendsOneNoticeAndAsksForReload) {
    SANE_Handle h = open_with_events();
    read_all(h);
    SANE_Word on = SANE_TRUE;
    SANE_Int info = 0;
    // Flipping cur in the fake's JSON is what lets the backend read option 5 as true when it
    // re-evaluates dependencies.
    driver().on_set = [](int option, void*, unsigned int) {
        if (option == 5) set_cur(5, "\"cur\":false", "\"cur\":true");
        return 0;
    };
    ASSERT_EQ(sane_jzsane_control_option(h, 5, SANE_ACTION_SET_VALUE, &on, &info),
              SANE_STATUS_GOOD);
    // Option 6 changed activity, so the front end is told to reload options as well as parameters.
    EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS);
    ASSERT_EQ(driver().notices.size(), 1u);
    // One notice per dependent whose activity flipped, naming the masters that caused the change.
    EXPECT_EQ(driver().notices[0].option, 6);
    EXPECT_EQ(driver().notices[0].active, 1);
    EXPECT_EQ(driver().notices[0].masters, std::vector<int>{5});
    EXPECT_EQ(driver().control_codes, std::vector<unsigned int>{0x10000001});
    EXPECT_FALSE(inactive(sane_jzsane_get_option_descriptor(h, 6)));

    // The same value again changes nothing.
    driver().notices.clear();
    ASSERT_EQ(sane_jzsane_control_option(h, 5, SANE_ACTION_SET_VALUE, &on, &info),
              SANE_STATUS_GOOD);
    // No dependent changed activity, so only the parameter reload is reported.
    EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS);  // no option changed activity
    EXPECT_TRUE(driver().notices.empty());
}

TEST_F(OptionModelTest, ValuesReachTheDriverInItsRepresentation) {
    SANE_Handle h = open_with_events();
    read_all(h);
    SANE_Word flag = 5;  // any non-zero word is true
    sane_jzsane_control_option(h, 5, SANE_ACTION_SET_VALUE, &flag, nullptr);
    SANE_Word gamma = SANE_FIX(1.25);
    sane_jzsane_control_option(h, 9, SANE_ACTION_SET_VALUE, &gamma, nullptr);
    SANE_Word dpi = 300;
    sane_jzsane_control_option(h, 2, SANE_ACTION_SET_VALUE, &dpi, nullptr);
    char mode[64] = "双面";
    sane_jzsane_control_option(h, 3, SANE_ACTION_SET_VALUE, mode, nullptr);
    sane_jzsane_control_option(h, 8, SANE_ACTION_SET_VALUE, nullptr, nullptr);

    const auto& sets = driver().sets;
    ASSERT_EQ(sets.size(), 5u);
    // A bool reaches the driver as a single byte holding 1, and the caller's word is rewritten to
    // 1.
    EXPECT_EQ(sets[0].length, 1u);
    EXPECT_EQ(sets[0].bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(flag, 1);
    // A fixed value goes to the driver as an 8-byte double: SANE_FIX(1.25) = 81920 arrives as
    // 1.25.
    ASSERT_EQ(sets[1].length, 8u);
    double sent = 0;
    std::memcpy(&sent, sets[1].bytes.data(), 8);
    EXPECT_DOUBLE_EQ(sent, 1.25);
    // Ints go as 4 bytes and strings as the option's full size of 64. A button set with no value
    // buffer is passed on as a null value.
    EXPECT_EQ(sets[2].length, 4u);
    EXPECT_EQ(sets[3].length, 64u);
    EXPECT_STREQ(reinterpret_cast<const char*>(sets[3].bytes.data()), "双面");
    EXPECT_TRUE(sets[4].null_value);
    EXPECT_TRUE(logged("-->Set option(9 - 伽马值) value: 1.250000\n"));
}

TEST_F(OptionModelTest, GetValueByType) {
    SANE_Handle h = open_with_events();
    read_all(h);
    SANE_Word word = 0;
    EXPECT_EQ(sane_jzsane_control_option(h, 2, SANE_ACTION_GET_VALUE, &word, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(word, 200);
    EXPECT_EQ(sane_jzsane_control_option(h, 9, SANE_ACTION_GET_VALUE, &word, nullptr),
              SANE_STATUS_GOOD);
    // Gamma's cur of 1.0 comes back as fixed point 65536.
    EXPECT_EQ(word, 65536);
    char text[64];
    EXPECT_EQ(sane_jzsane_control_option(h, 7, SANE_ACTION_GET_VALUE, text, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_STREQ(text, "A4");
    EXPECT_TRUE(logged("<--Get option(7 - 纸张尺寸) value: A4\n"));
    // A GET on an unknown option is an I/O error, whereas a SET on one is UNSUPPORTED.
    EXPECT_EQ(sane_jzsane_control_option(h, 42, SANE_ACTION_GET_VALUE, &word, nullptr),
              SANE_STATUS_IO_ERROR);
}

TEST_F(OptionModelTest, DriverAnswersToASet) {
    SANE_Handle h = open_with_events();
    read_all(h);
    SANE_Int info = 0;
    SANE_Word dpi = 150;
    // The driver writes back the value it applied and asks for an image parameter reload.
    driver().on_set = [](int, void* value, unsigned int) {
        *static_cast<SANE_Word*>(value) = 200;
        return JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM;
    };
    EXPECT_EQ(sane_jzsane_control_option(h, 2, SANE_ACTION_SET_VALUE, &dpi, &info),
              SANE_STATUS_GOOD);
    // A changed value is reported as INEXACT, and the caller's word is overwritten with the
    // applied 200.
    EXPECT_EQ(info, SANE_INFO_INEXACT | SANE_INFO_RELOAD_PARAMS);
    EXPECT_EQ(dpi, 200);
    EXPECT_TRUE(logged("-->Set option(2 - 分辨率) value: 150(Applied: 200)\n"));

    driver().on_set = [](int, void*, unsigned int) { return JZ_SCANNER_ERR_ACCESS_DENIED; };
    EXPECT_EQ(sane_jzsane_control_option(h, 2, SANE_ACTION_SET_VALUE, &dpi, &info),
              SANE_STATUS_ACCESS_DENIED);
    // On failure info does not hold SANE_INFO flags but a driver-side code; the 0x10D case below
    // shows such a code coming back unchanged.
    EXPECT_EQ(info, 0x103);
    driver().on_set = [](int, void*, unsigned int) { return 0x10D; };
    EXPECT_EQ(sane_jzsane_control_option(h, 2, SANE_ACTION_SET_VALUE, &dpi, &info),
              SANE_STATUS_INVAL);
    EXPECT_EQ(info, 0x10D);
}

TEST_F(OptionModelTest, ReloadAfter262RereadsEverythingAndPropagates) {
    SANE_Handle h = open_with_events();
    read_all(h);
    ASSERT_TRUE(inactive(sane_jzsane_get_option_descriptor(h, 4)));
    // Besides answering RELOAD_OPT_PARAM, the driver changes source so that option 4's depend_or
    // now holds.
    driver().on_set = [](int, void*, unsigned int) {
        set_cur(3, "\"cur\":\"单面\"", "\"cur\":\"跳过空白页（通用）\"");
        return JZ_SCANNER_ERR_RELOAD_OPT_PARAM;
    };
    SANE_Word dpi = 300;
    SANE_Int info = 0;
    EXPECT_EQ(sane_jzsane_control_option(h, 2, SANE_ACTION_SET_VALUE, &dpi, &info),
              SANE_STATUS_GOOD);
    EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS);
    EXPECT_TRUE(logged("the setting '分辨率' affects other options value, RELOAD ...\n"));
    // The reload re-read every descriptor, so option 4 is active without the front end fetching it
    // again.
    EXPECT_FALSE(inactive(sane_jzsane_get_option_descriptor(h, 4)));
    ASSERT_EQ(driver().notices.size(), 1u);
    EXPECT_EQ(driver().notices[0].option, 4);
}

TEST_F(OptionModelTest, SetAutoUsesTheDefaultAndMissingValuesAreRefused) {
    SANE_Handle h = open_with_events();
    read_all(h);
    // SET_AUTO sends the descriptor's default, not the current value: gamma's default of 1.5 goes
    // out as a double while cur is 1.0.
    EXPECT_EQ(sane_jzsane_control_option(h, 9, SANE_ACTION_SET_AUTO, nullptr, nullptr),
              SANE_STATUS_GOOD);
    ASSERT_EQ(driver().sets.size(), 1u);
    double sent = 0;
    std::memcpy(&sent, driver().sets[0].bytes.data(), 8);
    EXPECT_DOUBLE_EQ(sent, 1.5);
    EXPECT_TRUE(logged("option 9 default value is: 1.500000\n"));

    EXPECT_EQ(sane_jzsane_control_option(h, 3, SANE_ACTION_SET_AUTO, nullptr, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_STREQ(reinterpret_cast<const char*>(driver().sets[1].bytes.data()), "单面");

    // SET_VALUE without a value is refused for an option that takes one, unlike the button
    // earlier.
    EXPECT_EQ(sane_jzsane_control_option(h, 9, SANE_ACTION_SET_VALUE, nullptr, nullptr),
              SANE_STATUS_INVAL);
    SANE_Word any = 1;
    EXPECT_EQ(sane_jzsane_control_option(h, 42, SANE_ACTION_SET_VALUE, &any, nullptr),
              SANE_STATUS_UNSUPPORTED);
    EXPECT_TRUE(logged("Option descriptor 42 not found.\n"));
}

TEST_F(OptionModelTest, ClosingClearsTheModel) {
    SANE_Handle h = open_with_events();
    read_all(h);
    sane_jzsane_close(h);
    driver().next_handle = 0x2000;
    h = open_with_events("dev");
    SANE_Word any = 1;
    // Closing dropped the cached descriptors, and this handle has read none, so the set is
    // refused.
    EXPECT_EQ(sane_jzsane_control_option(h, 5, SANE_ACTION_SET_VALUE, &any, nullptr),
              SANE_STATUS_UNSUPPORTED);
}

// A plain front end's standard text may be longer than the driver's size.
TEST_F(OptionModelTest, StandardValuesFitTheirOptionsSize) {
    // The driver now declares size 4 and default 双面 for source before the plain open reads it.
    set_cur(3, R"("size":64)", R"("size":4)");
    set_cur(3, R"("default":"单面")", R"("default":"双面")");
    SANE_Handle h = open_plain();
    const SANE_Option_Descriptor* source = sane_jzsane_get_option_descriptor(h, 3);
    ASSERT_NE(source, nullptr);
    // The value is 27 UTF-8 bytes: seven three-byte CJK characters and two three-byte full-width
    // brackets. The terminator makes 28.
    EXPECT_EQ(source->size, 28);  // the longest value, "跳过空白页（通用）", and its terminator
    // A plain front end sees the standard text in place of the driver's second choice.
    EXPECT_STREQ(source->constraint.string_list[1], "ADF Duplex");
    ASSERT_EQ(sane_jzsane_control_option(h, 3, SANE_ACTION_SET_AUTO, nullptr, nullptr),
              SANE_STATUS_GOOD);
    // The driver still receives its own default text, not the standard one.
    EXPECT_STREQ(reinterpret_cast<const char*>(driver().sets.back().bytes.data()), "双面");
    set_cur(3, R"("cur":"单面")", R"("cur":"双面")");
    // A buffer of exactly the reported size, prefilled with 'x', shows that the standard text and
    // its terminator fit within it.
    std::vector<char> value(static_cast<size_t>(source->size), 'x');
    ASSERT_EQ(sane_jzsane_control_option(h, 3, SANE_ACTION_GET_VALUE, value.data(), nullptr),
              SANE_STATUS_GOOD);
    EXPECT_STREQ(value.data(), "ADF Duplex");
}

class ExtraOptionsTest : public OptionModelTest {};

TEST_F(ExtraOptionsTest, OnlyPlainFrontEndsGetThem) {
    SANE_Handle h = open_with_events();
    read_all(h);
    // Extras are offered only on a plain open.
    EXPECT_EQ(sane_jzsane_get_option_descriptor(h, 10), nullptr);
}

// Option 0 counts them, so a front end that walks the options sees them.
TEST_F(ExtraOptionsTest, AreThereFromTheOpenAndCountedInOptionZero) {
    SANE_Handle h = open_plain();
    SANE_Int count = 0;
    ASSERT_EQ(sane_jzsane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr),
              SANE_STATUS_GOOD);
    // Ten driver-side numbers (0..9) plus duplex, width and height.
    EXPECT_EQ(count, 13);
    const SANE_Option_Descriptor* duplex = sane_jzsane_get_option_descriptor(h, 10);
    const SANE_Option_Descriptor* width = sane_jzsane_get_option_descriptor(h, 11);
    const SANE_Option_Descriptor* height = sane_jzsane_get_option_descriptor(h, 12);
    ASSERT_NE(duplex, nullptr);
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    EXPECT_STREQ(duplex->name, "duplex");
    EXPECT_EQ(duplex->type, SANE_TYPE_BOOL);
    // 0x15 means soft select, soft detect and automatic.
    EXPECT_EQ(duplex->cap, 0x15);
    EXPECT_STREQ(width->title, "Page Width");
    EXPECT_EQ(width->unit, SANE_UNIT_MM);
    EXPECT_STREQ(height->desc, "set page height");
    EXPECT_EQ(sane_jzsane_get_option_descriptor(h, 13), nullptr);
    // Offering the driver options again adds nothing.
    read_all(h);
    EXPECT_EQ(sane_jzsane_get_option_descriptor(h, 13), nullptr);
}

TEST_F(ExtraOptionsTest, DuplexAndPageSizeMapOntoDriverSettings) {
    SANE_Handle h = open_plain();
    read_all(h);
    SANE_Word duplex = 1;
    ASSERT_EQ(sane_jzsane_control_option(h, 10, SANE_ACTION_SET_VALUE, &duplex, nullptr),
              SANE_STATUS_GOOD);
    ASSERT_EQ(driver().sets.size(), 1u);
    // The duplex extra is applied as a set of driver option 3, carrying the driver's text at its
    // full 64-byte size.
    EXPECT_EQ(driver().sets[0].option, 3);
    EXPECT_EQ(driver().sets[0].length, 64u);
    EXPECT_STREQ(reinterpret_cast<const char*>(driver().sets[0].bytes.data()), "双面");
    EXPECT_TRUE(logged("10->3: 双面\n"));

    // Each width or height set sends one paper set, so sets[1] follows the width and sets[2] the
    // height. 210 by 300 is matched to A4, while 500 by 500 matches no size and gets 匹配原始尺寸.
    SANE_Word mm = 210;
    sane_jzsane_control_option(h, 11, SANE_ACTION_SET_VALUE, &mm, nullptr);
    mm = 300;
    sane_jzsane_control_option(h, 12, SANE_ACTION_SET_VALUE, &mm, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(driver().sets[2].bytes.data()), "A4");
    EXPECT_TRUE(logged("match paper(210 * 300) to 'A4'\n"));
    mm = 500;
    sane_jzsane_control_option(h, 11, SANE_ACTION_SET_VALUE, &mm, nullptr);
    mm = 500;
    sane_jzsane_control_option(h, 12, SANE_ACTION_SET_VALUE, &mm, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(driver().sets[4].bytes.data()), "匹配原始尺寸");

    SANE_Word value = -1;
    EXPECT_EQ(sane_jzsane_control_option(h, 10, SANE_ACTION_GET_VALUE, &value, nullptr),
              SANE_STATUS_GOOD);
    // Reads come from the driver's current value, not from the last set made here, and the fake
    // never applied 双面.
    EXPECT_EQ(value, 0);  // the driver still reads 单面
    EXPECT_EQ(sane_jzsane_control_option(h, 12, SANE_ACTION_GET_VALUE, &value, nullptr),
              SANE_STATUS_GOOD);
    // Height is derived from the driver's current paper, A4, as 297 mm.
    EXPECT_EQ(value, 297);
    // Changing the driver's paper changes the width that is read, so the width is computed on each
    // GET rather than cached.
    set_cur(7, "\"cur\":\"A4\"", "\"cur\":\"Letter\"");
    EXPECT_EQ(sane_jzsane_control_option(h, 11, SANE_ACTION_GET_VALUE, &value, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(value, 2338);
}

}  // namespace
