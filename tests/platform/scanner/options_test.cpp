// Option descriptions and the value exchange.
#include <cjson/cJSON.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "test_driver.h"

namespace vscanner_test {
namespace {

// Lets unique_ptr release parsed trees with cJSON_Delete.
struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// Returns an empty Json when the option text does not parse, so callers can test the result as a
// bool.
Json Parse(SCANNERHANDLE handle, int option) {
    return Json(cJSON_Parse(OptionJson(handle, option).c_str()));
}

// Yields "" when the key is missing or not a string, so a missing key reads like an empty one.
std::string Text(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? item->valuestring : "";
}

class OptionsTest : public OpenDeviceTest {
  protected:
    // Returns the current-value item of an option description, or null if there is none.
    const cJSON* Cur(Json& json) { return cJSON_GetObjectItemCaseSensitive(json.get(), "cur"); }
    // Looks up the option number by title on each call, so the tests do not depend on option
    // order.
    Json ByTitle(const char* title) { return Parse(handle_, OptionNumber(handle_, title)); }
};

TEST_F(OptionsTest, EveryOptionParsesWithTheKeysHostsRead) {
    unsigned int count = 0;
    // Option 0 with a null buffer reports the option count in count. The loop then checks numbers
    // 1 to count - 1.
    jz_scanner_get_parameter(handle_, 0, nullptr, &count);
    const std::set<std::string> types = {"int", "float", "bool", "string", "button", "group"};
    std::set<std::string> titles;
    for (int n = 1; n < static_cast<int>(count); ++n) {
        Json json = Parse(handle_, n);
        ASSERT_TRUE(json) << "option " << n;
        std::string type = Text(json.get(), "type");
        EXPECT_TRUE(types.count(type)) << n;
        EXPECT_FALSE(Text(json.get(), "name").empty()) << n;
        EXPECT_FALSE(Text(json.get(), "title").empty()) << n;
        EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(json.get(), "size"))) << n;
        titles.insert(Text(json.get(), "title"));
        const cJSON* cur = cJSON_GetObjectItemCaseSensitive(json.get(), "cur");
        const cJSON* fallback = cJSON_GetObjectItemCaseSensitive(json.get(), "default");
        const cJSON* range = cJSON_GetObjectItemCaseSensitive(json.get(), "range");
        // Numeric options carry a numeric cur and default, plus a range object with min and max.
        if (type == "int" || type == "float") {
            EXPECT_TRUE(cJSON_IsNumber(cur) && cJSON_IsNumber(fallback)) << n;
            EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(range, "min"))) << n;
            EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(range, "max"))) << n;
        } else if (type == "bool") {
            EXPECT_TRUE(cJSON_IsBool(cur) && cJSON_IsBool(fallback)) << n;
        } else if (type == "string") {
            // String options list their choices in a range array, and the current value must be
            // one of them.
            EXPECT_TRUE(cJSON_IsString(cur) && cJSON_IsString(fallback)) << n;
            ASSERT_TRUE(cJSON_IsArray(range)) << n;
            bool listed = false;
            const cJSON* entry = nullptr;
            cJSON_ArrayForEach(entry, range) listed =
                listed || std::strcmp(entry->valuestring, cur->valuestring) == 0;
            EXPECT_TRUE(listed) << n;
            // size must leave room for the terminator, so the text must be strictly shorter.
            EXPECT_LT(static_cast<int>(std::strlen(cur->valuestring)),
                      cJSON_GetObjectItem(json.get(), "size")->valueint);
        }
    }
    EXPECT_EQ(Text(Parse(handle_, 1).get(), "type"), "group");  // hosts expect a group first
    // Every title a host looks for must appear among the titles collected above.
    for (const char* title : {"恢复默认设置",
                              "颜色模式",
                              "分辨率",
                              "纸张尺寸",
                              "扫描页面",
                              "扫描张数",
                              "扫描数量",
                              "文稿方向",
                              "图像拆分",
                              "黑白图像噪点优化",
                              "噪点优化尺寸",
                              "跳过空白页灵敏度",
                              "自动纠偏",
                              "亮度值",
                              "对比度",
                              "伽马值",
                              "自定义扫描区域",
                              "扫描区域左侧（mm）",
                              "扫描区域右侧（mm）",
                              "扫描区域上侧（mm）",
                              "扫描区域下侧（mm）",
                              "黑白图像阈值"})
        EXPECT_TRUE(titles.count(title)) << title;
}

TEST_F(OptionsTest, WellKnownNamesAndChoicesMatchWhatHostsLookFor) {
    struct Case {
        const char* title;
        const char* name;
        std::vector<std::string> required;
    };
    // Numeric options have an empty required list, so only their name is checked.
    const Case cases[] = {
        {"分辨率", "resolution", {}},
        {"颜色模式", "mode", {"24位彩色", "256级灰度", "黑白", "颜色自动识别"}},
        {"扫描页面",
         "source",
         {"单面", "双面", "跳过空白页（通用）", "跳过空白页（发票纸）", "对折"}},
        {"纸张尺寸",
         "paper",
         {"A3", "A4", "A4横向", "A5", "B5", "Letter", "匹配原始尺寸", "最大扫描尺寸",
          "最大扫描尺寸自动裁切"}},
        {"扫描张数", "feed-mode", {"连续扫描", "扫描指定张数"}},
        {"文稿方向", "orientation", {"0°", "90°", "180°", "-90°", "自动文本方向识别"}},
        {"扫描区域左侧（mm）", "tl-x", {}},
        {"扫描区域上侧（mm）", "tl-y", {}},
        {"扫描区域右侧（mm）", "br-x", {}},
        {"扫描区域下侧（mm）", "br-y", {}},
    };
    for (const Case& c : cases) {
        Json json = ByTitle(c.title);
        ASSERT_TRUE(json) << c.title;
        EXPECT_EQ(Text(json.get(), "name"), c.name);
        std::set<std::string> listed;
        const cJSON* entry = nullptr;
        // For numeric options range is an object holding min and max, and the string filter below
        // skips those numbers.
        cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(json.get(), "range")) {
            if (cJSON_IsString(entry)) listed.insert(entry->valuestring);
        }
        for (const std::string& text : c.required)
            EXPECT_TRUE(listed.count(text)) << c.title << ": " << text;
    }
    Json resolution = ByTitle("分辨率");
    const cJSON* range = cJSON_GetObjectItemCaseSensitive(resolution.get(), "range");
    // Resolution runs from 100 to 600 dpi.
    EXPECT_EQ(cJSON_GetObjectItem(range, "min")->valueint, 100);
    EXPECT_EQ(cJSON_GetObjectItem(range, "max")->valueint, 600);
}

TEST_F(OptionsTest, DependenciesNameTheirMastersByNumber) {
    struct Case {
        const char* title;
        const char* key;
        std::vector<std::string> conditions;
    };
    // Masters are looked up by title at run time because the conditions embed their numbers.
    std::string source = std::to_string(OptionNumber(handle_, "扫描页面"));
    std::string area = std::to_string(OptionNumber(handle_, "自定义扫描区域"));
    std::string mode = std::to_string(OptionNumber(handle_, "颜色模式"));
    std::string noise = std::to_string(OptionNumber(handle_, "黑白图像噪点优化"));
    // Each condition reads "<master number>==<value>". The conditions under depend_or and
    // depend_and must match in order.
    const Case cases[] = {
        {"跳过空白页灵敏度",
         "depend_or",
         {source + "==跳过空白页（通用）", source + "==跳过空白页（发票纸）"}},
        {"扫描区域左侧（mm）", "depend_and", {area + "==true"}},
        {"扫描区域下侧（mm）", "depend_and", {area + "==true"}},
        {"噪点优化尺寸", "depend_and", {mode + "==黑白", noise + "==true"}},
    };
    for (const Case& c : cases) {
        Json json = ByTitle(c.title);
        std::vector<std::string> conditions;
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(json.get(), c.key)) {
            conditions.push_back(entry->valuestring);
        }
        EXPECT_EQ(conditions, c.conditions) << c.title;
    }
}

TEST_F(OptionsTest, SetResults) {
    struct Case {
        const char* title;
        int32_t value;
        int expected;
        int32_t written_back;
    };
    const Case cases[] = {
        {"分辨率", 300, JZ_SCANNER_OK, 300},
        {"分辨率", 305, JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM, 310},  // snapped to the 10-dpi step
        {"分辨率", 599, JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM, 600},
        {"分辨率", 700, JZ_SCANNER_ERR_OUT_OF_RANGE, 700},
        {"分辨率", 99, JZ_SCANNER_ERR_OUT_OF_RANGE, 99},
        {"亮度值", 200, JZ_SCANNER_OK, 200},
        {"对比度", 8, JZ_SCANNER_ERR_OUT_OF_RANGE, 8},
    };
    // set_parameter writes the stored value back into the buffer. 305 becomes 310 and 599 becomes
    // 600, each with JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM, while refused values stay as passed.
    for (const Case& c : cases) {
        int32_t value = c.value;
        EXPECT_EQ(
            jz_scanner_set_parameter(handle_, OptionNumber(handle_, c.title), &value, sizeof value),
            c.expected)
            << c.title << " " << c.value;
        EXPECT_EQ(value, c.written_back) << c.title << " " << c.value;
    }
    Json resolution = ByTitle("分辨率");
    // The last accepted setting was 599, stored as 600; 700 and 99 were refused and left it
    // unchanged.
    EXPECT_EQ(Cur(resolution)->valueint, 600);

    EXPECT_EQ(SetText(handle_, "颜色模式", "256级灰度"), JZ_SCANNER_OK);
    // Only the listed choices are accepted. An unlisted text is an invalid parameter and leaves
    // 256级灰度 as the current value.
    EXPECT_EQ(SetText(handle_, "颜色模式", "Color"), JZ_SCANNER_ERR_INVALID_PARAMETER);
    Json mode = ByTitle("颜色模式");
    EXPECT_STREQ(Cur(mode)->valuestring, "256级灰度");

    // Bool options take a one-byte buffer.
    uint8_t on = 1;
    EXPECT_EQ(jz_scanner_set_parameter(handle_, OptionNumber(handle_, "自动纠偏"), &on, 1),
              JZ_SCANNER_OK);
    Json deskew = ByTitle("自动纠偏");
    EXPECT_TRUE(cJSON_IsTrue(Cur(deskew)));

    // Float options take a double; the later value 9 lies outside the gamma range.
    double gamma = 1.8;
    EXPECT_EQ(
        jz_scanner_set_parameter(handle_, OptionNumber(handle_, "伽马值"), &gamma, sizeof gamma),
        JZ_SCANNER_OK);
    Json gamma_json = ByTitle("伽马值");
    EXPECT_DOUBLE_EQ(Cur(gamma_json)->valuedouble, 1.8);
    gamma = 9;
    EXPECT_EQ(
        jz_scanner_set_parameter(handle_, OptionNumber(handle_, "伽马值"), &gamma, sizeof gamma),
        JZ_SCANNER_ERR_OUT_OF_RANGE);
    // The 基本设置 entry, set with no value, is refused as an invalid parameter.
    EXPECT_EQ(jz_scanner_set_parameter(handle_, OptionNumber(handle_, "基本设置"), nullptr, 0),
              JZ_SCANNER_ERR_INVALID_PARAMETER);
}

TEST_F(OptionsTest, ChangesThatMoveOtherOptionsAnswer262) {
    // Leaving black-and-white switches noise reduction off.
    ASSERT_EQ(SetText(handle_, "颜色模式", "黑白"), JZ_SCANNER_OK);
    uint8_t on = 1;
    ASSERT_EQ(jz_scanner_set_parameter(handle_, OptionNumber(handle_, "黑白图像噪点优化"), &on, 1),
              JZ_SCANNER_OK);
    // The set answers JZ_SCANNER_ERR_RELOAD_OPT_PARAM because another option changed along with
    // it.
    EXPECT_EQ(SetText(handle_, "颜色模式", "24位彩色"), JZ_SCANNER_ERR_RELOAD_OPT_PARAM);
    Json noise = ByTitle("黑白图像噪点优化");
    EXPECT_TRUE(cJSON_IsFalse(Cur(noise)));
    EXPECT_EQ(SetText(handle_, "颜色模式", "256级灰度"), JZ_SCANNER_OK);  // nothing left to change

    // A new paper resets an active custom area to the whole sheet.
    ASSERT_EQ(jz_scanner_set_parameter(handle_, OptionNumber(handle_, "自定义扫描区域"), &on, 1),
              JZ_SCANNER_OK);
    // With the custom area on, choosing A5 resets the area, so the right edge reads 148, the sheet
    // width in millimetres.
    EXPECT_EQ(SetText(handle_, "纸张尺寸", "A5"), JZ_SCANNER_ERR_RELOAD_OPT_PARAM);
    Json right = ByTitle("扫描区域右侧（mm）");
    EXPECT_DOUBLE_EQ(Cur(right)->valuedouble, 148);

    // The count -1 asks for continuous scanning.
    ASSERT_EQ(SetText(handle_, "扫描张数", "扫描指定张数"), JZ_SCANNER_OK);
    // Moving the feed mode back to 连续扫描 is what makes this set answer
    // JZ_SCANNER_ERR_RELOAD_OPT_PARAM.
    EXPECT_EQ(SetInt(handle_, "扫描数量", -1), JZ_SCANNER_ERR_RELOAD_OPT_PARAM);
    Json feed = ByTitle("扫描张数");
    EXPECT_STREQ(Cur(feed)->valuestring, "连续扫描");
}

TEST_F(OptionsTest, RestoreDefaultsPutsEveryValueBack) {
    // Restoring defaults takes no value. It answers OK when nothing differs and
    // JZ_SCANNER_ERR_RELOAD_OPT_PARAM once values have changed.
    int restore = OptionNumber(handle_, "恢复默认设置");
    EXPECT_EQ(jz_scanner_set_parameter(handle_, restore, nullptr, 0),
              JZ_SCANNER_OK);  // nothing changed yet
    ASSERT_EQ(SetInt(handle_, "分辨率", 400), JZ_SCANNER_OK);
    ASSERT_EQ(SetText(handle_, "扫描页面", "单面"), JZ_SCANNER_OK);
    EXPECT_EQ(jz_scanner_set_parameter(handle_, restore, nullptr, 0),
              JZ_SCANNER_ERR_RELOAD_OPT_PARAM);
    Json resolution = ByTitle("分辨率");
    Json source = ByTitle("扫描页面");
    // The defaults are 200 dpi and 双面.
    EXPECT_EQ(Cur(resolution)->valueint, 200);
    EXPECT_STREQ(Cur(source)->valuestring, "双面");
}

TEST_F(DriverTest, LockedOptionsAnswer259AndConfiguredDefaultsApply) {
    SCANNERHANDLE locked = nullptr;
    char resource[128] = {};
    // kLocked is opened with a user name and password; resource is a 128-byte buffer handed to the
    // open call.
    ASSERT_EQ(jz_scanner_open(&locked, kLocked, 0, "alice", "secret", nullptr, resource),
              JZ_SCANNER_OK);
    // The lock covers only some options: resolution is denied while brightness can still be set.
    EXPECT_EQ(SetInt(locked, "分辨率", 300), JZ_SCANNER_ERR_ACCESS_DENIED);
    EXPECT_EQ(SetInt(locked, "亮度值", 100), JZ_SCANNER_OK);
    jz_scanner_close(locked, 1);

    // kRotated's configuration gives a resolution default of 100, seen both as the current value
    // and as the default.
    SCANNERHANDLE rotated = OpenDevice(kRotated);
    // DriverTest has no ByTitle helper, so the description is parsed here.
    Json resolution(cJSON_Parse(OptionJson(rotated, OptionNumber(rotated, "分辨率")).c_str()));
    EXPECT_EQ(cJSON_GetObjectItem(resolution.get(), "cur")->valueint, 100);
    EXPECT_EQ(cJSON_GetObjectItem(resolution.get(), "default")->valueint, 100);
    jz_scanner_close(rotated, 1);
}

}  // namespace
}  // namespace vscanner_test
