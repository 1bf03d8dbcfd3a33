#include <gtest/gtest.h>

#include <string>

#include "paper_table.h"

namespace jzsane {
namespace {

TEST(PaperMatch, NearestPaperBelowTheLimit) {
    struct Case {
        unsigned width, height;
        std::string paper;
    };
    const Case cases[] = {
        {210, 300, "A4"},                              // distance 9
        {210, 297, "A4"},           {297, 420, "A3"},  // A3 and 8开 tie; the first wins
        {500, 500, "匹配原始尺寸"}, {210, 291, "A4"},  // A4 36 vs 16开 36: first wins
        {0, 0, "A6横向"},                              // A6横向 and A6 tie at 32929
        {105, 148, "A6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_paper(c.width, c.height), c.paper) << c.width << "x" << c.height;
    }
}

TEST(PaperMatch, KnownNamesHaveTheirSizes) {
    const paper_size* a4 = find_paper("A4横向");
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->width, 297u);
    EXPECT_EQ(a4->height, 210u);
    EXPECT_EQ(find_paper("Letter"), nullptr);
}

}  // namespace
}  // namespace jzsane
