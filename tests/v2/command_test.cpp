// Commands through the dispatcher, with no socket: what a handler answers and
// which idens and options the events of the client session carry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command_harness.h"

namespace ver_2 {
namespace {

// Gives the member's string, or the marker "<absent>" when the key is missing or the value is not
// a string, so a test compares text instead of dereferencing null.
std::string Text(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? item->valuestring : "<absent>";
}

// Counts any member of that name as present, whatever its type, so a JSON null member still
// counts.
bool Has(const cJSON* object, const char* key) {
    return cJSON_GetObjectItemCaseSensitive(object, key) != nullptr;
}

// A missing or non-numeric "ret" reads as 999, so a check against 0 or -1 fails instead of passing
// by chance.
int Ret(const JsonPtr& reply) {
    const cJSON* ret = cJSON_GetObjectItemCaseSensitive(reply.get(), "ret");
    return cJSON_IsNumber(ret) ? ret->valueint : 999;
}

// The value of the named parameter in a get_device_param reply, as JSON text.
std::string ParamValue(const JsonPtr& reply, const std::string& name) {
    // Walks each group's "group_param" array and returns the first parameter whose name matches; a
    // reply without "device_param" falls through to "<absent>".
    const cJSON* groups = cJSON_GetObjectItemCaseSensitive(reply.get(), "device_param");
    const cJSON* group;
    cJSON_ArrayForEach(group, groups) {
        const cJSON* param;
        cJSON_ArrayForEach(param, cJSON_GetObjectItemCaseSensitive(group, "group_param")) {
            if (Text(param, "name") != name) continue;
            // Printing the value unformatted keeps its JSON form: a number comes back as 300, a
            // string with its quotes, as the colour mode check below expects.
            char* text = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(param, "value"));
            std::string value = text ? text : "";
            cJSON_free(text);
            return value;
        }
    }
    return "<absent>";
}

TEST(Dispatch, MessagesThatAreNotACommandGetNoReply) {
    CommandHarness h;
    // Empty text, non-JSON, an array, an object without func, a numeric func, an unknown name, a
    // wrongly cased name and truncated JSON: each must produce no reply.
    for (const char* text : {"", "not json", "[1,2]", "{}", R"({"func":7})", R"({"func":"nope"})",
                             R"({"func":"Get_Global_Config"})", R"({"func":"get_global_config")"})
        EXPECT_TRUE(h.Send(text).empty()) << text;
}

TEST(Dispatch, ReplyEnvelope) {
    CommandHarness h;
    // Leading blanks and control characters are skipped before the JSON.
    JsonPtr ok = h.Call("\t\r\n {\"func\":\"get_global_config\",\"iden\":\"a1\"}");
    ASSERT_TRUE(ok);
    EXPECT_EQ(Text(ok.get(), "func"), "get_global_config");
    EXPECT_EQ(Text(ok.get(), "iden"), "a1");
    EXPECT_EQ(Ret(ok), 0);
    EXPECT_TRUE(Has(ok.get(), "image_format"));
    EXPECT_FALSE(Has(ok.get(), "err_info"));

    // A failure has err_info and none of the result members; an iden that is
    // not a string is not echoed.
    JsonPtr failed = h.Call(R"({"func":"get_curr_device_name","iden":5})");
    ASSERT_TRUE(failed);
    EXPECT_EQ(Ret(failed), -1);
    EXPECT_EQ(Text(failed.get(), "err_info"), "错误");
    EXPECT_FALSE(Has(failed.get(), "iden"));
    EXPECT_FALSE(Has(failed.get(), "device_name"));
}

TEST(Session, EventsCarryTheIdensOfTheRequestsThatStartedThem) {
    CommandHarness h;
    // The arrival event is delivered during init_device, so it already carries that request's
    // iden.
    ASSERT_EQ(Ret(h.Call(R"({"func":"init_device","iden":"dev"})")), 0);
    std::vector<JsonPtr> arrival = h.TakeEvents();
    ASSERT_EQ(arrival.size(), 1u);
    EXPECT_EQ(Text(arrival[0].get(), "func"), "device_arrive");
    EXPECT_EQ(Text(arrival[0].get(), "iden"), "dev");
    EXPECT_EQ(Text(arrival[0].get(), "device_name"), FakeSane::kDeviceName);
    ASSERT_EQ(Ret(h.Call(R"({"func":"open_device"})")), 0);

    // With pages_per_scan at 1, the fake delivers one page between "working" and "finished".
    ASSERT_EQ(Ret(h.Call(R"({"func":"start_scan","iden":"s1","blank_check":true,)"
                         R"("local_save":false,"get_base64":true})")),
              0);
    std::vector<JsonPtr> events = h.TakeEvents();
    std::vector<std::string> funcs;
    for (const JsonPtr& e : events) {
        funcs.push_back(Text(e.get(), "func"));
        EXPECT_EQ(Text(e.get(), "iden"), "s1") << funcs.back();
    }
    // One page gives this order, and events[2] is that page.
    EXPECT_EQ(funcs, (std::vector<std::string>{"scan_begin", "scan_info", "scan_image", "scan_info",
                                               "scan_end"}));
    const cJSON* page = events[2].get();
    EXPECT_TRUE(Has(page, "is_blank"));
    EXPECT_FALSE(Has(page, "image_path"));  // not kept: sent as Base64 only
    EXPECT_EQ(Text(page, "image_base64").rfind("data:image/", 0), 0u);
    // The session keeps the scan request's iden until stop_scan.
    EXPECT_EQ(h.manager().session().scan.iden, "s1");

    // stop_scan forgets the request; the next scan's defaults keep the page
    // on disk and send neither is_blank nor Base64.
    ASSERT_EQ(Ret(h.Call(R"({"func":"stop_scan"})")), 0);
    EXPECT_FALSE(h.manager().session().scan.iden);
    // No iden, blank_check or get_base64 here, so the page event is checked for what the defaults
    // leave out.
    ASSERT_EQ(Ret(h.Call(R"({"func":"start_scan"})")), 0);
    events = h.TakeEvents();
    // Still five events, because pages_per_scan is unchanged.
    ASSERT_EQ(events.size(), 5u);
    page = events[2].get();
    EXPECT_FALSE(Has(page, "iden"));
    EXPECT_FALSE(Has(page, "is_blank"));
    EXPECT_FALSE(Has(page, "image_base64"));
    struct stat st;
    // A stat result of 0 means the reported image file exists on disk.
    EXPECT_EQ(stat(Text(page, "image_path").c_str(), &st), 0);
}

TEST(Session, AStartThatFailsLeavesNoScanRequestAndALostClientLeavesNoIdens) {
    CommandHarness h;
    h.Call(R"({"func":"init_device","iden":"dev"})");
    h.Call(R"({"func":"open_device"})");
    // The fake's Start now fails, so start_scan must answer -1 and leave no request options in the
    // session, while the iden from init_device stays.
    h.sane().start_fails = true;
    EXPECT_EQ(Ret(h.Call(R"({"func":"start_scan","iden":"s1","get_base64":true})")), -1);
    ClientSession session = h.manager().session();
    EXPECT_FALSE(session.scan.iden);
    EXPECT_FALSE(session.scan.get_base64);
    EXPECT_EQ(session.device_iden, "dev");

    // Resetting the session, as for a lost client, also clears the iden from init_device.
    h.manager().ResetSession();
    EXPECT_FALSE(h.manager().session().device_iden);
}

TEST(DeviceParams, SettingsAreAppliedByTitleAndComeBackOnTheNextOpen) {
    CommandHarness h;
    h.Call(R"({"func":"init_device"})");
    h.Call(R"({"func":"open_device","device_name":"Fake Scanner"})");
    // One value the device refuses: the others are still set, the reply is -1.
    EXPECT_EQ(Ret(h.Call(R"({"func":"set_device_param","device_param":[)"
                         R"({"name":"分辨率","value":300},{"name":"颜色模式","value":"灰度"},)"
                         R"({"name":"分辨率","value":123}]})")),
              -1);
    // Closing and reopening shows the accepted values were stored and applied again, not only held
    // by the open device.
    ASSERT_EQ(Ret(h.Call(R"({"func":"close_device"})")), 0);
    ASSERT_EQ(Ret(h.Call(R"({"func":"open_device"})")), 0);
    JsonPtr params = h.Call(R"({"func":"get_device_param"})");
    ASSERT_EQ(Ret(params), 0);
    EXPECT_EQ(ParamValue(params, "分辨率"), "300");
    EXPECT_EQ(ParamValue(params, "颜色模式"), "\"灰度\"");

    ASSERT_EQ(Ret(h.Call(R"({"func":"reset_device_param"})")), 0);
    // After reset_device_param the resolution reads 200 instead of the stored 300.
    EXPECT_EQ(ParamValue(h.Call(R"({"func":"get_device_param"})"), "分辨率"), "200");
}

}  // namespace
}  // namespace ver_2
