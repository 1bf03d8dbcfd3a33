#include "core/util/Json.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(JsonLookup, FirstMemberWinsAndWrongTypeIsAbsent) {
    JsonPtr o(
        cJSON_Parse(R"({"iden":7,"iden":"b","q":12.9,"n":-3.5,"big":1e300,"flag":true,"s":"x",)"
                    R"("list":["a",1,"b"],"nums":[1,"x",2.7]})"));
    ASSERT_TRUE(o);
    EXPECT_FALSE(JsonString(o.get(), "iden"));  // the first one is a number
    EXPECT_EQ(JsonInt(o.get(), "q"), 12);
    EXPECT_EQ(JsonInt(o.get(), "n"), -3);
    EXPECT_EQ(JsonInt(o.get(), "big"), INT_MAX);
    EXPECT_EQ(JsonBool(o.get(), "flag"), true);
    EXPECT_FALSE(JsonBool(o.get(), "s"));
    EXPECT_FALSE(JsonInt(o.get(), "missing"));
    EXPECT_EQ(JsonStringArray(o.get(), "list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(JsonIntArray(o.get(), "nums"), (std::vector<int>{1, 2}));
    EXPECT_FALSE(JsonStringArray(o.get(), "s"));
}

}  // namespace
