// The thumbnail list reply is written as text, not printed from a cJSON tree:
// it must be byte for byte what cJSON prints for the same reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_harness.h"

namespace ver_2 {
namespace {

constexpr const char* kPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAFElEQVR4nGM8wcXFAANMDEgA"
    "hQMAISYA4vYuch4AAAAASUVORK5CYII=";

std::string Request(const char* func,
                    const std::vector<std::pair<const char*, std::string>>& texts) {
    JsonPtr request(cJSON_CreateObject());
    cJSON_AddStringToObject(request.get(), "func", func);
    for (const auto& [key, value] : texts)
        cJSON_AddStringToObject(request.get(), key, value.c_str());
    JsonText text(cJSON_PrintUnformatted(request.get()));
    return text.get();
}

// The reply's text against cJSON's own print of what it says.
void ExpectCjsonText(const std::string& reply) {
    JsonPtr parsed(cJSON_Parse(reply.c_str()));
    ASSERT_TRUE(parsed) << reply;
    JsonText printed(cJSON_Print(parsed.get()));
    EXPECT_EQ(reply, printed.get());
}

TEST(ThumbnailListReply, IsTheTextCjsonPrints) {
    CommandHarness h;
    // Nothing in the batch yet: an empty list.
    ASSERT_TRUE(h.Call(R"({"func":"get_image_thumbnail_list"})"));
    ExpectCjsonText(h.last_reply_text());

    const std::vector<std::string> tags = {
        "plain", "", "quote\" back\\slash /", "\b\f\n\r\t\x01\x1f\x7f", "中文 tag", "</script>"};
    for (const std::string& tag : tags)
        ASSERT_TRUE(h.Call(Request("insert_image", {{"image_base64", kPng}, {"image_tag", tag}})));

    for (const char* iden : {"", "a\"b\\c\n\x02"}) {
        JsonPtr reply = h.Call(Request("get_image_thumbnail_list", {{"iden", iden}}));
        ASSERT_TRUE(reply);
        ExpectCjsonText(h.last_reply_text());
        const cJSON* list = cJSON_GetObjectItemCaseSensitive(reply.get(), "image_thumbnail_list");
        ASSERT_EQ(cJSON_GetArraySize(list), static_cast<int>(tags.size()));
        for (size_t i = 0; i < tags.size(); ++i) {
            const cJSON* element = cJSON_GetArrayItem(list, static_cast<int>(i));
            EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(element, "image_tag")->valuestring,
                         tags[i].c_str());
            EXPECT_EQ(
                std::string(cJSON_GetObjectItemCaseSensitive(element, "image_base64")->valuestring)
                    .rfind("data:image/png;base64,", 0),
                0u);
        }
    }
}

}  // namespace
}  // namespace ver_2
