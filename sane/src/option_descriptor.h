// Option descriptors: one heap block per option holding the descriptor, its
// name, title and description (each padded to 4 bytes) and its constraint, so
// the pointer handed to the host stays valid as one unit until it is freed.
#pragma once

#include <cjson/cJSON.h>
#include <sane/sane.h>

#include <optional>
#include <string>
#include <vector>

#include "heap_block.h"

namespace jzsane {

using DescriptorBlock = HeapBlock<SANE_Option_Descriptor>;

struct DescriptorFields {
    std::string name;
    std::string title;
    std::string desc;
    SANE_Value_Type type = SANE_TYPE_INT;
    SANE_Unit unit = SANE_UNIT_NONE;
    SANE_Int size = 0;
    SANE_Int cap = 0;
    SANE_Constraint_Type constraint_type = SANE_CONSTRAINT_NONE;
    SANE_Range range{};
    std::vector<SANE_Word> words;      // word list values, without the count
    std::vector<std::string> strings;  // string list texts, without the null
};

// Capabilities every driver option carries; strings also accept "auto".
constexpr SANE_Int kDriverOptionCap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
constexpr SANE_Int kStringOptionCap = kDriverOptionCap | SANE_CAP_AUTOMATIC;

// Title that makes an option's unit DPI.
inline constexpr const char* kResolutionTitle = "分辨率";

// A SANE_Fixed from a double, truncated toward zero and held inside the word.
SANE_Word fixed_from_double(double value);

// The fields of an option's JSON object; none when "type" is missing or unknown.
// Dependencies are not read here.
std::optional<DescriptorFields> descriptor_fields_from_json(const cJSON* option);

DescriptorBlock make_descriptor_block(const DescriptorFields& fields);

}  // namespace jzsane
