/*
 * Turns one option's JSON object into DescriptorFields and then packs them into a single calloc'd
 * block. The block holds the descriptor, its three texts and its constraint. The constraint is a
 * range, a counted word list, or a null-terminated string list. Field reading and block building
 * are separate steps: the fields fix every size before the single allocation.
 */
#include "option_descriptor.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "json_ptr.h"
#include "log.h"

namespace jzsane {
namespace {

struct TypeName {
    const char* text;
    SANE_Value_Type type;
};

constexpr TypeName kTypeNames[] = {
    {"bool", SANE_TYPE_BOOL},     {"int", SANE_TYPE_INT},       {"float", SANE_TYPE_FIXED},
    {"string", SANE_TYPE_STRING}, {"button", SANE_TYPE_BUTTON}, {"group", SANE_TYPE_GROUP},
};

// Exact, case-sensitive match on the JSON type name. "float" maps to SANE_TYPE_FIXED, and an
// unknown name gives none.
std::optional<SANE_Value_Type> value_type_of(const char* text) {
    for (const TypeName& t : kTypeNames) {
        if (std::strcmp(t.text, text) == 0) return t.type;
    }
    return std::nullopt;
}

// Clamps to the int range and turns NaN into 0, so out-of-range JSON numbers cannot overflow the
// cast.
SANE_Word word_from_double(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<SANE_Word>(value);
}

// A member that is missing or not a number reads as 0.
SANE_Word word_from_number(const cJSON* number, SANE_Value_Type type) {
    if (!cJSON_IsNumber(number)) return 0;
    return type == SANE_TYPE_FIXED ? fixed_from_double(number->valuedouble)
                                   : word_from_double(number->valuedouble);
}

SANE_Unit unit_for(const DescriptorFields& fields) {
    // Matched against kResolutionTitle exactly. The four edge names get millimetres, and
    // everything else has no unit.
    if (fields.title == kResolutionTitle) {
        log_printf(kLogInfo, "set 分辨率 unit to DPI\n");
        return SANE_UNIT_DPI;
    }
    for (const char* name : {"tl-x", "br-x", "tl-y", "br-y"}) {
        if (fields.name == name) return SANE_UNIT_MM;
    }
    return SANE_UNIT_NONE;
}

void read_numeric_constraint(const cJSON* range, DescriptorFields& fields) {
    const cJSON* min = json_member(range, "min");
    // An object with a numeric "min" becomes a range with no quantization step. A missing or
    // non-numeric "max" reads as 0.
    if (cJSON_IsNumber(min)) {
        fields.constraint_type = SANE_CONSTRAINT_RANGE;
        fields.range.min = word_from_number(min, fields.type);
        fields.range.max = word_from_number(json_member(range, "max"), fields.type);
        fields.range.quant = 0;
        return;
    }
    const cJSON* element = nullptr;
    // Otherwise each element is converted through its text, so both 300 and "300" give 300. For
    // fixed options, 1.5 gives 1.5 × 65536 = 98304.
    cJSON_ArrayForEach(element, range) {
        const std::string text = json_element_text(element);
        fields.words.push_back(fields.type == SANE_TYPE_FIXED
                                   ? fixed_from_double(std::atof(text.c_str()))
                                   : static_cast<SANE_Word>(std::atoi(text.c_str())));
    }
    if (!fields.words.empty()) fields.constraint_type = SANE_CONSTRAINT_WORD_LIST;
}

void read_string_constraint(const cJSON* range, DescriptorFields& fields) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, range) { fields.strings.push_back(json_element_text(element)); }
    if (!fields.strings.empty()) fields.constraint_type = SANE_CONSTRAINT_STRING_LIST;
}

size_t constraint_size(const DescriptorFields& fields) {
    switch (fields.constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            return sizeof(SANE_Range);
        case SANE_CONSTRAINT_WORD_LIST:
            return (fields.words.size() + 1) * sizeof(SANE_Word);
        case SANE_CONSTRAINT_STRING_LIST: {
            // The pointer array gets one extra slot for the null terminator, followed by the
            // padded texts. With 8-byte pointers, {"A4","Letter"} needs 24 + 4 + 8 = 36 bytes.
            size_t size = (fields.strings.size() + 1) * sizeof(SANE_String_Const);
            for (const std::string& s : fields.strings) size += padded_text_size(s.size());
            return size;
        }
        default:
            return 0;
    }
}

void place_constraint(char* base, size_t offset, const DescriptorFields& fields,
                      SANE_Option_Descriptor& d) {
    switch (fields.constraint_type) {
        case SANE_CONSTRAINT_RANGE: {
            auto* range = reinterpret_cast<SANE_Range*>(base + offset);
            *range = fields.range;
            d.constraint.range = range;
            break;
        }
        case SANE_CONSTRAINT_WORD_LIST: {
            auto* words = reinterpret_cast<SANE_Word*>(base + offset);
            words[0] = static_cast<SANE_Word>(fields.words.size());
            std::memcpy(words + 1, fields.words.data(), fields.words.size() * sizeof(SANE_Word));
            d.constraint.word_list = words;
            break;
        }
        case SANE_CONSTRAINT_STRING_LIST: {
            // The last pointer slot is never written; the zero-filled block already makes it the
            // list's null terminator.
            auto* list = reinterpret_cast<SANE_String_Const*>(base + offset);
            size_t text_offset = offset + (fields.strings.size() + 1) * sizeof(SANE_String_Const);
            for (size_t i = 0; i < fields.strings.size(); ++i) {
                text_offset = place_text(base, text_offset, fields.strings[i], &list[i]);
            }
            d.constraint.string_list = list;
            break;
        }
        default:
            break;
    }
}

}  // namespace

SANE_Word fixed_from_double(double value) { return word_from_double(value * 65536.0); }

std::optional<DescriptorFields> descriptor_fields_from_json(const cJSON* option) {
    const char* type_text = json_string(option, "type");
    if (!type_text) return std::nullopt;
    const std::optional<SANE_Value_Type> type = value_type_of(type_text);
    if (!type) return std::nullopt;

    DescriptorFields fields;
    fields.type = *type;
    fields.name = json_string_or_empty(option, "name");
    fields.title = json_string_or_empty(option, "title");
    fields.desc = json_string_or_empty(option, "desc");
    fields.unit = unit_for(fields);
    const cJSON* size = json_member(option, "size");
    fields.size = cJSON_IsNumber(size) ? word_from_double(size->valuedouble) : 0;
    // String options also carry the automatic capability. The "advanced" category adds the
    // advanced flag.
    fields.cap = fields.type == SANE_TYPE_STRING ? kStringOptionCap : kDriverOptionCap;
    const char* category = json_string(option, "category");
    if (category && std::strcmp(category, "advanced") == 0) fields.cap |= SANE_CAP_ADVANCED;

    const cJSON* range = json_member(option, "range");
    // A range is read only for int, fixed and string options. Bool, button and group ignore it.
    if (range) {
        if (fields.type == SANE_TYPE_INT || fields.type == SANE_TYPE_FIXED) {
            read_numeric_constraint(range, fields);
        } else if (fields.type == SANE_TYPE_STRING) {
            read_string_constraint(range, fields);
        }
    }
    return fields;
}

DescriptorBlock make_descriptor_block(const DescriptorFields& fields) {
    size_t offset = sizeof(SANE_Option_Descriptor);
    offset += padded_text_size(fields.name.size()) + padded_text_size(fields.title.size()) +
              padded_text_size(fields.desc.size());
    // The constraint area is aligned for pointers because the texts before it end on 4-byte
    // boundaries. That alignment also suffices for SANE_Range and word lists.
    const size_t constraint_offset = align_up(offset, alignof(SANE_String_Const));
    const size_t total = constraint_offset + constraint_size(fields);

    // calloc zero-fills the block, which supplies every text terminator, the padding and the
    // string list's null entry. Failure throws bad_alloc instead of returning an empty block.
    char* base = static_cast<char*>(std::calloc(1, total));
    if (!base) throw std::bad_alloc();
    DescriptorBlock block(reinterpret_cast<SANE_Option_Descriptor*>(base));
    SANE_Option_Descriptor& d = *block;
    size_t text_offset = sizeof(SANE_Option_Descriptor);
    text_offset = place_text(base, text_offset, fields.name, &d.name);
    text_offset = place_text(base, text_offset, fields.title, &d.title);
    // The constraint sits after the texts at its own aligned offset, so the end of desc's padding
    // is not needed here.
    place_text(base, text_offset, fields.desc, &d.desc);
    d.type = fields.type;
    d.unit = fields.unit;
    d.size = fields.size;
    d.cap = fields.cap;
    d.constraint_type = fields.constraint_type;
    place_constraint(base, constraint_offset, fields, d);
    return block;
}

}  // namespace jzsane
