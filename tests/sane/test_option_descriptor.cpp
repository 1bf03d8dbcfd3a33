/*
 * Builds SANE option descriptors from driver JSON and checks the mapping. Type names become SANE
 * types and units are chosen from option names. Range objects and arrays become range or list
 * constraints, floats become 16.16 fixed point, and capability bits are set. The name, title and
 * desc texts are packed into the same block after the descriptor.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "json_ptr.h"
#include "option_descriptor.h"

namespace jzsane {
namespace {

// Parses the text and returns a null block when descriptor_fields_from_json refuses the fields, so
// tests can assert a refusal with EXPECT_FALSE.
DescriptorBlock build(const char* json) {
    JsonPtr parsed = parse_json(json);
    std::optional<DescriptorFields> fields = descriptor_fields_from_json(parsed.get());
    return fields ? make_descriptor_block(*fields) : nullptr;
}

TEST(OptionDescriptor, ResolutionRangeHasDpiUnit) {
    DescriptorBlock d =
        build(R"({"name":"resolution","title":"分辨率","desc":"d","type":"int","size":4,)"
              R"("range":{"min":100,"max":600}})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, SANE_TYPE_INT);
    EXPECT_EQ(d->unit, SANE_UNIT_DPI);
    EXPECT_EQ(d->size, 4);
    // 5 is SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT, the base capability set; a range object
    // adds nothing to it.
    EXPECT_EQ(d->cap, 5);
    ASSERT_EQ(d->constraint_type, SANE_CONSTRAINT_RANGE);
    EXPECT_EQ(d->constraint.range->min, 100);
    EXPECT_EQ(d->constraint.range->max, 600);
    EXPECT_EQ(d->constraint.range->quant, 0);
    EXPECT_STREQ(d->title, "分辨率");
}

TEST(OptionDescriptor, FloatRangeBecomesFixed) {
    DescriptorBlock d = build(
        R"({"name":"gamma","title":"伽马值","type":"float","size":4,"range":{"min":0.5,"max":2}})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, SANE_TYPE_FIXED);
    EXPECT_EQ(d->unit, SANE_UNIT_NONE);
    // Fixed point scales by 65536: 0.5 becomes 32768 and 2 becomes 131072.
    EXPECT_EQ(d->constraint.range->min, 32768);
    EXPECT_EQ(d->constraint.range->max, 131072);
}

TEST(OptionDescriptor, StringRangeArrayBecomesStringList) {
    DescriptorBlock d = build(
        R"({"name":"source","title":"扫描页面","type":"string","size":64,"range":["单面","双面"]})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, SANE_TYPE_STRING);
    // 0x15 adds SANE_CAP_AUTOMATIC to the base 5, which this string-list option gets.
    EXPECT_EQ(d->cap, 0x15);
    ASSERT_EQ(d->constraint_type, SANE_CONSTRAINT_STRING_LIST);
    EXPECT_STREQ(d->constraint.string_list[0], "单面");
    EXPECT_STREQ(d->constraint.string_list[1], "双面");
    EXPECT_EQ(d->constraint.string_list[2], nullptr);
}

TEST(OptionDescriptor, NumericListsUnitsAndAdvancedCap) {
    DescriptorBlock ints =
        build(R"({"name":"n","type":"int","range":[75,"150",300],"category":"advanced"})");
    ASSERT_EQ(ints->constraint_type, SANE_CONSTRAINT_WORD_LIST);
    // As in every SANE word list, element 0 holds the count, so the three values sit at 1..3, and
    // the quoted "150" is converted to a number.
    EXPECT_EQ(ints->constraint.word_list[0], 3);
    EXPECT_EQ(ints->constraint.word_list[2], 150);
    EXPECT_EQ(ints->cap, 5 | SANE_CAP_ADVANCED);

    DescriptorBlock fixed = build(R"({"name":"tl-x","type":"float","range":[1.5]})");
    // The mm unit comes from the option name, and 1.5 is stored after the count as 1.5 * 65536 =
    // 98304.
    EXPECT_EQ(fixed->unit, SANE_UNIT_MM);
    EXPECT_EQ(fixed->constraint.word_list[1], 98304);

    DescriptorBlock empty = build(R"({"name":"n","type":"int","range":[]})");
    EXPECT_EQ(empty->constraint_type, SANE_CONSTRAINT_NONE);

    // A range object without min is not treated as a range: it becomes a one-value word list
    // holding max. A missing max in a real range reads as 0.
    DescriptorBlock no_min = build(R"({"type":"int","range":{"max":5}})");
    ASSERT_EQ(no_min->constraint_type, SANE_CONSTRAINT_WORD_LIST);
    EXPECT_EQ(no_min->constraint.word_list[1], 5);

    DescriptorBlock max_missing = build(R"({"type":"int","range":{"min":5}})");
    EXPECT_EQ(max_missing->constraint.range->max, 0);
}

TEST(OptionDescriptor, TypesAndRefusals) {
    struct Case {
        const char* json;
        SANE_Value_Type type;
    };
    const Case cases[] = {{R"({"type":"bool","size":4})", SANE_TYPE_BOOL},
                          {R"({"type":"button"})", SANE_TYPE_BUTTON},
                          {R"({"type":"group","title":"基本设置"})", SANE_TYPE_GROUP}};
    for (const Case& c : cases) {
        DescriptorBlock d = build(c.json);
        ASSERT_TRUE(d) << c.json;
        EXPECT_EQ(d->type, c.type);
        EXPECT_EQ(d->cap, 5);
    }
    // Refused: an unknown type name, a type that is not a string, and no type at all.
    EXPECT_FALSE(build(R"({"type":"matrix"})"));
    EXPECT_FALSE(build(R"({"type":3})"));
    EXPECT_FALSE(build(R"({"title":"x"})"));
}

TEST(OptionDescriptor, TextsArePaddedInsideTheBlock) {
    DescriptorBlock d = build(R"({"name":"abc","title":"abcd","desc":"","type":"int"})");
    const char* base = reinterpret_cast<const char*>(d.get());
    EXPECT_EQ(d->name, base + sizeof(SANE_Option_Descriptor));
    // Each text and its terminator are padded to a multiple of four bytes: "abc" takes 4 and
    // "abcd" takes 8.
    EXPECT_EQ(d->title - d->name, 4);
    EXPECT_EQ(d->desc - d->title, 8);
    EXPECT_STREQ(d->desc, "");
}

TEST(OptionDescriptor, HugeNumbersSaturate) {
    DescriptorBlock d = build(R"({"type":"float","range":{"min":-1e300,"max":1e300}})");
    // Out-of-range values clamp to the int32 limits during the fixed-point conversion instead of
    // overflowing.
    EXPECT_EQ(d->constraint.range->min, INT32_MIN);
    EXPECT_EQ(d->constraint.range->max, INT32_MAX);
}

}  // namespace
}  // namespace jzsane
