/*
 * Checks the dependency-condition parser and evaluator. parse_condition turns a text such as
 * "5==[10,20]" into a depend_condition holding a master option, a comparator and operand texts.
 * condition_holds tests one condition against a current value text. combine_conditions folds a
 * list through a ValueTable under any-of or all-of, and read_dependencies picks the list out of an
 * option's JSON.
 */
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "condition.h"
#include "dependency_table.h"
#include "json_ptr.h"
#include "value_table.h"

namespace jzsane {
namespace {

// One table row: the condition text, the current value text it is tested against, and whether the
// condition should hold.
struct HoldsCase {
    const char* condition;
    const char* current;
    bool holds;
};

TEST(Condition, EvaluatesAgainstCurrentTexts) {
    // The table pins the operators. A bracketed range with == holds only strictly inside it (10
    // and 20 fail, 10.5 passes), and != is its complement. Ordered comparisons are numeric, so
    // "3.0" satisfies <=3. A non-numeric operand compares as exact text, so "3== 双面" keeps its
    // space and fails against "双面". Whitespace before the master, even a tab, is skipped.
    const HoldsCase cases[] = {
        {"5==[10,20]", "15", true},  {"5==[10,20]", "10.5", true}, {"5==[10,20]", "10", false},
        {"5==[10,20]", "20", false}, {"5!=[10,20]", "20", true},   {"5!=[10,20]", "15", false},
        {"5==[ 10,20]", "11", true}, {"5 >= 3", "3", true},        {"5 >= 3", "2.9", false},
        {"5>3", "3", false},         {"5<3", "2", true},           {"5<=3", "3.0", true},
        {"3==双面", "双面", true},   {"3==双面", "单面", false},   {"3!=双面", "单面", true},
        {"3== 双面", "双面", false}, {"\t-7==x", "x", true},
    };
    for (const HoldsCase& c : cases) {
        const std::optional<depend_condition> parsed = parse_condition(c.condition);
        ASSERT_TRUE(parsed) << c.condition;
        EXPECT_EQ(condition_holds(*parsed, c.current), c.holds)
            << c.condition << " / " << c.current;
    }
}

TEST(Condition, ParsesMasterAndOperands) {
    // Spaces around the master and inside the bracket are dropped from the range bounds, and a
    // bound need not be numeric to parse.
    const std::optional<depend_condition> range = parse_condition("  12 ==[ 1.5,x]");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->master, 12);
    EXPECT_EQ(range->comparator, Comparator::kInRange);
    EXPECT_EQ(range->value, "1.5");
    EXPECT_EQ(range->upper, "x");

    const std::optional<depend_condition> ge = parse_condition("5 >= 3");
    ASSERT_TRUE(ge);
    EXPECT_EQ(ge->master, 5);
    EXPECT_EQ(ge->comparator, Comparator::kGreaterEqual);
    // A plain comparison keeps the whitespace after its operator, unlike a range bound; the
    // numeric comparison in the table still treats " 3" as 3.
    EXPECT_EQ(ge->value, " 3");
}

TEST(Condition, RefusesMalformedText) {
    // Each text lacks something the parser needs: a two-character operator, an operand, a closing
    // bracket, or the comma between bounds.
    for (const char* text : {"5=3", "5!3", "5", "", "5~3", "5==[10", "5==[10,20", "5!=[1 2]"}) {
        EXPECT_FALSE(parse_condition(text)) << text;
    }
}

// Gives each test a ValueTable in which option 1 holds the text 双面 and option 2 the integer 300.
class Combiners : public ::testing::Test {
  protected:
    void SetUp() override {
        record(1, R"({"type":"string","cur":"双面"})");
        record(2, R"({"type":"int","cur":300})");
    }
    // Parses a JSON option description and records it in values under the given option number.
    void record(int option, const char* json) {
        JsonPtr parsed = parse_json(json);
        values.record(option, parsed.get());
    }
    // Every text passed here must parse, because the optional is dereferenced without a check.
    std::vector<depend_condition> conditions(std::initializer_list<const char*> texts) {
        std::vector<depend_condition> out;
        for (const char* t : texts) out.push_back(*parse_condition(t));
        return out;
    }
    ValueTable values;
};

TEST_F(Combiners, AnyOfAndAllOf) {
    // Against the recorded values, 1==单面 is false and 2>=300 is true (300 >= 300), so any-of holds
    // and all-of does not.
    const auto one_true = conditions({"1==单面", "2>=300"});
    EXPECT_TRUE(combine_conditions(Combiner::kAnyOf, one_true, values));
    EXPECT_FALSE(combine_conditions(Combiner::kAllOf, one_true, values));
    // 300 lies strictly inside (100, 600), and option 1 does equal 双面, so all-of holds.
    const auto both_true = conditions({"1==双面", "2==[100,600]"});
    EXPECT_TRUE(combine_conditions(Combiner::kAllOf, both_true, values));
}

TEST_F(Combiners, MissingMasterIsFalseForAnyOfAndSkippedForAllOf) {
    // Option 9 has no recorded value. Any-of counts it as false and all-of skips it, so all-of
    // over only such masters is true, while one beside a false condition still gives false.
    const auto missing = conditions({"9==x"});
    EXPECT_FALSE(combine_conditions(Combiner::kAnyOf, missing, values));
    EXPECT_TRUE(combine_conditions(Combiner::kAllOf, missing, values));
    const auto missing_then_false = conditions({"9==x", "1==单面"});
    EXPECT_FALSE(combine_conditions(Combiner::kAllOf, missing_then_false, values));
}

// When both keys are present only depend_or is read: the combiner is any-of and the single
// condition has master 3.
TEST(Dependencies, DependOrWinsOverDependAnd) {
    JsonPtr json = parse_json(R"({"depend_and":["1==a","2==b"],"depend_or":["3==c"]})");
    const OptionDependencies deps = read_dependencies(json.get());
    EXPECT_EQ(deps.combiner, Combiner::kAnyOf);
    ASSERT_EQ(deps.conditions.size(), 1u);
    EXPECT_EQ(deps.conditions[0].master, 3);
}

// The element "2=b" fails to parse, so the list keeps only the first condition, and the valid
// third one is never reached.
TEST(Dependencies, ParsingStopsAtTheFirstBadElement) {
    JsonPtr json = parse_json(R"({"depend_and":["1==a","2=b","3==c"]})");
    const OptionDependencies deps = read_dependencies(json.get());
    EXPECT_EQ(deps.combiner, Combiner::kAllOf);
    ASSERT_EQ(deps.conditions.size(), 1u);
    EXPECT_EQ(deps.conditions[0].master, 1);
}

}  // namespace
}  // namespace jzsane
