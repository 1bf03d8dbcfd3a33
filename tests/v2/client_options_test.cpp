// The opt-in additions of set_client_options: reasons beside err_info and the
// page details of scan_image, and nothing of them for a client that never
// asked.
#include <gtest/gtest.h>

#include "command_harness.h"

namespace ver_2 {
namespace {

// An empty string stands for a failed print; the buffer cJSON allocated is released with
// cJSON_free.
std::string Printed(const JsonPtr& json) {
    char* text = cJSON_PrintUnformatted(json.get());
    std::string out = text ? text : "";
    cJSON_free(text);
    return out;
}

// The commands, in order, and the reply each gets once reasons are on.
struct Step {
    const char* command;
    const char* reply;
};

// Order matters, since each command finds the manager in the state the previous ones left.
// init_device succeeds once and then reports busy. open_device without a name succeeds after a bad
// name failed. The scan started late must end before the second stop_scan fails.
const Step kSteps[] = {
    {R"({"func":"get_device_name_list"})",
     R"({"func":"get_device_name_list","ret":-1,"err_info":"错误","reason":"not_initialised"})"},
    {R"({"func":"init_device"})", R"({"func":"init_device","ret":0})"},
    {R"({"func":"init_device"})",
     R"({"func":"init_device","ret":-1,"err_info":"错误","reason":"busy"})"},
    {R"({"func":"start_scan"})",
     R"({"func":"start_scan","ret":-1,"err_info":"错误","reason":"no_device"})"},
    {R"({"func":"open_device","device_name":"no such"})",
     R"({"func":"open_device","ret":-1,"err_info":"错误","reason":"failed"})"},
    {R"({"func":"open_device"})", R"({"func":"open_device","ret":0})"},
    {R"({"func":"open_device"})",
     R"({"func":"open_device","ret":-1,"err_info":"错误","reason":"busy"})"},
    {R"({"func":"set_global_config","image_format":"jpg","image_jpeg_quality":101})",
     R"({"func":"set_global_config","ret":-1,"err_info":"参数错误","reason":"bad_parameter","param":"image_jpeg_quality"})"},
    {R"({"func":"load_local_image","image_path":"/nonexistent/a.jpg"})",
     R"({"func":"load_local_image","ret":-1,"err_info":"错误","reason":"file_error"})"},
    {R"({"func":"split_local_image","image_path":"/nonexistent/a.jpg"})",
     R"({"func":"split_local_image","ret":-1,"err_info":"错误","reason":"file_error"})"},
    {R"({"func":"set_client_options","page_details":"yes"})",
     R"({"func":"set_client_options","ret":-1,"err_info":"参数错误","reason":"bad_parameter","param":"page_details"})"},
    {R"({"func":"start_scan","local_save":false})", R"({"func":"start_scan","ret":0})"},
    {R"({"func":"start_scan"})",
     R"({"func":"start_scan","ret":-1,"err_info":"错误","reason":"scanning"})"},
    {R"({"func":"set_device_param","device_param":[{"name":"分辨率","value":300}]})",
     R"({"func":"set_device_param","ret":-1,"err_info":"错误","reason":"scanning"})"},
    {R"({"func":"stop_scan"})", R"({"func":"stop_scan","ret":0})"},
    {R"({"func":"stop_scan"})",
     R"({"func":"stop_scan","ret":-1,"err_info":"错误","reason":"failed"})"},
};

// Both harnesses receive the same commands, so their states stay alike. The plain reply must equal
// the asking one once reason and param are deleted, which means the option adds nothing but those
// two members.
TEST(ClientOptions, ReasonsOnlyForAClientThatAskedForThem) {
    CommandHarness plain, asking;
    // The reply reports both options, with page_details still off.
    JsonPtr on = asking.Call(R"({"func":"set_client_options","error_reason":true})");
    EXPECT_EQ(Printed(on),
              R"({"func":"set_client_options","ret":0,"error_reason":true,"page_details":false})");
    for (const Step& step : kSteps) {
        JsonPtr with = asking.Call(step.command);
        EXPECT_EQ(Printed(with), step.reply) << step.command;
        // Without the option: the same reply less the reason members.
        JsonPtr without = plain.Call(step.command);
        // Deleting a member that is absent leaves the object unchanged, so steps without param
        // compare the same way.
        cJSON_DeleteItemFromObjectCaseSensitive(with.get(), "reason");
        cJSON_DeleteItemFromObjectCaseSensitive(with.get(), "param");
        EXPECT_EQ(Printed(without), Printed(with)) << step.command;
    }
}

// With three pages per scan and page details on, each of two scans must announce pages 1 to 3.
// Each page carries the 8 by 8 size of the fake's frames and the resolution 300 set before.
TEST(ClientOptions, PageDetailsFollowThePagesOfEachScan) {
    CommandHarness h;
    h.sane().pages_per_scan = 3;
    for (const char* command :
         {R"({"func":"init_device"})", R"({"func":"open_device"})",
          R"({"func":"set_device_param","device_param":[{"name":"分辨率","value":300}]})",
          R"({"func":"set_client_options","page_details":true})"})
        ASSERT_NE(Printed(h.Call(command)).find(R"("ret":0)"), std::string::npos) << command;
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_NE(Printed(h.Call(R"({"func":"start_scan","local_save":false})")).find(R"("ret":0)"),
                  std::string::npos);
        std::vector<std::string> pages;
        // TakeEvents empties the collected events, so each scan sees only its own; only scan_image
        // events are kept.
        for (const JsonPtr& e : h.TakeEvents())
            if (Printed(e).find("scan_image") != std::string::npos) pages.push_back(Printed(e));
        // This device does not say how it feeds, so no side; numbers restart per scan.
        EXPECT_EQ(pages,
                  (std::vector<std::string>{
                      R"({"func":"scan_image","page":1,"width":8,"height":8,"resolution":300})",
                      R"({"func":"scan_image","page":2,"width":8,"height":8,"resolution":300})",
                      R"({"func":"scan_image","page":3,"width":8,"height":8,"resolution":300})"}));
        // Stopping ends the scan, so the next start_scan is not refused with scanning.
        h.Call(R"({"func":"stop_scan"})");
    }
}

}  // namespace
}  // namespace ver_2
