// The integer-by-text rule of REST parameters and the exact texts of the
// socket.io channel.
#include <gtest/gtest.h>

#include <climits>

#include "v1/RestArgs.h"
#include "v1/SockIoTexts.h"

namespace {

// The cases trace the parse. Leading whitespace and one sign are skipped, and digits are read
// until the first non-digit, so "1e3" gives 1. Text without a digit after the optional sign gives
// 0. Values beyond int saturate to INT_MAX or INT_MIN rather than wrapping.
TEST(RestArgs, IntegerByText) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},
        {"  -7x", -7},
        {"+3", 3},
        {"", 0},
        {"x1", 0},
        {"--1", 0},
        {"\t\n 42 ", 42},
        {"1e3", 1},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
        {"- 1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ver_1::IntegerByText(c.text), c.value) << c.text;
}

// With a repeated key, Text and Integer take the first pair and All keeps every value in order,
// and keys match case-sensitively. Horizontal is false only for the exact text "false", so "False"
// and a missing key both count as true.
TEST(RestArgs, FirstPairCountsAndHorizontalIsAnythingButFalse) {
    ver_1::RestArgs args({{"a", "1"}, {"a", "2"}, {"h", "False"}, {"v", "false"}, {"i", "3"}});
    EXPECT_EQ(args.Text("a"), "1");
    EXPECT_EQ(args.All("a"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(args.Text("A"), "");
    EXPECT_TRUE(args.Horizontal("h"));
    EXPECT_TRUE(args.Horizontal("missing"));
    EXPECT_FALSE(args.Horizontal("v"));
    EXPECT_EQ(args.Integer("i"), 3);
}

// Codes 2 and 3 produce no text; the others map to fixed socket.io event names with the text
// JSON-escaped. Code 4 is the exception: its text is replaced by dots.
TEST(SockIoTexts, NoticesAndPages) {
    using ver_1::NoticeText;
    EXPECT_EQ(NoticeText(1, "Dev \"A\""), "42[\"success\", \"Dev \\\"A\\\"\"]");
    EXPECT_FALSE(NoticeText(2, "x"));
    EXPECT_FALSE(NoticeText(3, "x"));
    EXPECT_EQ(NoticeText(4, "feeding"), "42[\"event\", \"......\"]");
    EXPECT_EQ(NoticeText(5, "done"), "42[\"result\", {\"code\":204, \"msg\":\"done\"}]");
    EXPECT_EQ(NoticeText(6, "jam\n"), "42[\"error\", \"jam\\n\"]");
    EXPECT_EQ(ver_1::ImageText("1.jpg", "data:x"),
              "42[\"image\", {\"code\":201, \"imageName\":\"1.jpg\", \"image\":\"data:x\"}]");
    EXPECT_EQ(ver_1::OpenPacket("ab"),
              "0{\"sid\":\"ab\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,"
              "\"pingTimeout\":60000}");
}

}  // namespace
