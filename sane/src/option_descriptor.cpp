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

std::optional<SANE_Value_Type> value_type_of(const char* text) {
    for (const TypeName& t : kTypeNames) {
        if (std::strcmp(t.text, text) == 0) return t.type;
    }
    return std::nullopt;
}

SANE_Word word_from_double(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<SANE_Word>(value);
}

SANE_Word word_from_number(const cJSON* number, SANE_Value_Type type) {
    if (!cJSON_IsNumber(number)) return 0;
    return type == SANE_TYPE_FIXED ? fixed_from_double(number->valuedouble)
                                   : word_from_double(number->valuedouble);
}

SANE_Unit unit_for(const DescriptorSpec& spec) {
    if (spec.title == kResolutionTitle) {
        log_printf(kLogInfo, "set 分辨率 unit to DPI\n");
        return SANE_UNIT_DPI;
    }
    for (const char* name : {"tl-x", "br-x", "tl-y", "br-y"}) {
        if (spec.name == name) return SANE_UNIT_MM;
    }
    return SANE_UNIT_NONE;
}

void read_numeric_constraint(const cJSON* range, DescriptorSpec& spec) {
    const cJSON* min = json_member(range, "min");
    if (cJSON_IsNumber(min)) {
        spec.constraint_type = SANE_CONSTRAINT_RANGE;
        spec.range.min = word_from_number(min, spec.type);
        spec.range.max = word_from_number(json_member(range, "max"), spec.type);
        spec.range.quant = 0;
        return;
    }
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, range) {
        const std::string text = json_element_text(element);
        spec.words.push_back(spec.type == SANE_TYPE_FIXED
                                 ? fixed_from_double(std::atof(text.c_str()))
                                 : static_cast<SANE_Word>(std::atoi(text.c_str())));
    }
    if (!spec.words.empty()) spec.constraint_type = SANE_CONSTRAINT_WORD_LIST;
}

void read_string_constraint(const cJSON* range, DescriptorSpec& spec) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, range) { spec.strings.push_back(json_element_text(element)); }
    if (!spec.strings.empty()) spec.constraint_type = SANE_CONSTRAINT_STRING_LIST;
}

size_t constraint_size(const DescriptorSpec& spec) {
    switch (spec.constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            return sizeof(SANE_Range);
        case SANE_CONSTRAINT_WORD_LIST:
            return (spec.words.size() + 1) * sizeof(SANE_Word);
        case SANE_CONSTRAINT_STRING_LIST: {
            size_t size = (spec.strings.size() + 1) * sizeof(SANE_String_Const);
            for (const std::string& s : spec.strings) size += padded_text_size(s.size());
            return size;
        }
        default:
            return 0;
    }
}

void place_constraint(char* base, size_t offset, const DescriptorSpec& spec,
                      SANE_Option_Descriptor& d) {
    switch (spec.constraint_type) {
        case SANE_CONSTRAINT_RANGE: {
            auto* range = reinterpret_cast<SANE_Range*>(base + offset);
            *range = spec.range;
            d.constraint.range = range;
            break;
        }
        case SANE_CONSTRAINT_WORD_LIST: {
            auto* words = reinterpret_cast<SANE_Word*>(base + offset);
            words[0] = static_cast<SANE_Word>(spec.words.size());
            std::memcpy(words + 1, spec.words.data(), spec.words.size() * sizeof(SANE_Word));
            d.constraint.word_list = words;
            break;
        }
        case SANE_CONSTRAINT_STRING_LIST: {
            auto* list = reinterpret_cast<SANE_String_Const*>(base + offset);
            size_t text_offset = offset + (spec.strings.size() + 1) * sizeof(SANE_String_Const);
            for (size_t i = 0; i < spec.strings.size(); ++i) {
                text_offset = place_text(base, text_offset, spec.strings[i], &list[i]);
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

std::optional<DescriptorSpec> descriptor_spec_from_json(const cJSON* option) {
    const char* type_text = json_string(option, "type");
    if (!type_text) return std::nullopt;
    const std::optional<SANE_Value_Type> type = value_type_of(type_text);
    if (!type) return std::nullopt;

    DescriptorSpec spec;
    spec.type = *type;
    spec.name = json_string_or_empty(option, "name");
    spec.title = json_string_or_empty(option, "title");
    spec.desc = json_string_or_empty(option, "desc");
    spec.unit = unit_for(spec);
    const cJSON* size = json_member(option, "size");
    spec.size = cJSON_IsNumber(size) ? word_from_double(size->valuedouble) : 0;
    spec.cap = spec.type == SANE_TYPE_STRING ? kStringOptionCap : kDriverOptionCap;
    const char* category = json_string(option, "category");
    if (category && std::strcmp(category, "advanced") == 0) spec.cap |= SANE_CAP_ADVANCED;

    const cJSON* range = json_member(option, "range");
    if (range) {
        if (spec.type == SANE_TYPE_INT || spec.type == SANE_TYPE_FIXED) {
            read_numeric_constraint(range, spec);
        } else if (spec.type == SANE_TYPE_STRING) {
            read_string_constraint(range, spec);
        }
    }
    return spec;
}

DescriptorBlock make_descriptor_block(const DescriptorSpec& spec) {
    size_t offset = sizeof(SANE_Option_Descriptor);
    offset += padded_text_size(spec.name.size()) + padded_text_size(spec.title.size()) +
              padded_text_size(spec.desc.size());
    const size_t constraint_offset = align_up(offset, alignof(SANE_String_Const));
    const size_t total = constraint_offset + constraint_size(spec);

    char* base = static_cast<char*>(std::calloc(1, total));
    if (!base) throw std::bad_alloc();
    DescriptorBlock block(reinterpret_cast<SANE_Option_Descriptor*>(base));
    SANE_Option_Descriptor& d = *block;
    size_t text_offset = sizeof(SANE_Option_Descriptor);
    text_offset = place_text(base, text_offset, spec.name, &d.name);
    text_offset = place_text(base, text_offset, spec.title, &d.title);
    place_text(base, text_offset, spec.desc, &d.desc);
    d.type = spec.type;
    d.unit = spec.unit;
    d.size = spec.size;
    d.cap = spec.cap;
    d.constraint_type = spec.constraint_type;
    place_constraint(base, constraint_offset, spec, d);
    return block;
}

}  // namespace jzsane
