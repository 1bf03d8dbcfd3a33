/*
 * Turns the open device's SANE options into DeviceParam groups and back, and moves those
 * parameters between the device, the database and the protocol JSON. ReadDeviceParams walks
 * options 1 to count-1 and starts a new group at each group descriptor. ApplyDeviceParams finds
 * options by their space-trimmed title and sets each one according to the descriptor's type.
 * SaveDeviceParams and LoadDeviceParams store one text row per parameter, with the type as a word,
 * and the two JSON functions build the reply and parse the request. Fixed-point values go through
 * kFixedScale in both directions.
 */
#include "device/DeviceParams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/SaneApi.h"
#include "store/DeviceParamsTable.h"

namespace {

// SANE_Fixed words carry 16 fraction bits, so a value is the word divided by 2^16: the word 98304
// reads as 1.5.
constexpr double kFixedScale = 65536.0;

// Leading spaces are dropped so that a title the backend indents still matches a stored or
// requested name; a null title becomes empty.
std::string Title(const SANE_Option_Descriptor* d) {
    const char* t = d->title ? d->title : "";
    while (*t == ' ') ++t;
    return t;
}

// By the SANE rules, option 0 is an int holding the number of options, itself included. A failed
// read yields 0, so the callers' loops starting at 1 do nothing.
int OptionCount(const SaneDevice& dev) {
    SANE_Int count = 0;
    if (dev.api->ControlOption(dev.handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
        SANE_STATUS_GOOD)
        return 0;
    return count;
}

// The word is zeroed first, so a refused read gives 0 rather than stale data; ReadOne ignores the
// result and stores that 0.
bool GetWord(const SaneDevice& dev, int option, SANE_Word* word) {
    *word = 0;
    return dev.api->ControlOption(dev.handle, option, SANE_ACTION_GET_VALUE, word, nullptr) ==
           SANE_STATUS_GOOD;
}

// Fills in the name, type and value and, for numbers, the constraint. Returns false for buttons,
// groups and any other type, and ReadDeviceParams then skips the option.
bool ReadOne(const SaneDevice& dev, int option, const SANE_Option_Descriptor* d, DeviceParam* p) {
    p->name = Title(d);
    SANE_Word word = 0;
    switch (d->type) {
        case SANE_TYPE_BOOL:
            GetWord(dev, option, &word);
            p->value_type = kParamBool;
            p->bool_value = word != 0;
            return true;
        case SANE_TYPE_INT:
            GetWord(dev, option, &word);
            p->value_type = kParamInt;
            p->int_value = word;
            if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
                p->range_type = kRangeIntList;
                // Element 0 of the word list is its length, so {3, 75, 150, 300} gives int_list
                // 75, 150, 300.
                for (int i = 1; i <= d->constraint.word_list[0]; ++i)
                    p->int_list.push_back(d->constraint.word_list[i]);
            } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
                p->range_type = kRangeIntMinMax;
                p->int_min = d->constraint.range->min;
                p->int_max = d->constraint.range->max;
            }
            return true;
        case SANE_TYPE_FIXED:
            GetWord(dev, option, &word);
            p->value_type = kParamDouble;
            p->double_value = word / kFixedScale;
            if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
                p->range_type = kRangeDoubleList;
                for (int i = 1; i <= d->constraint.word_list[0]; ++i)
                    p->double_list.push_back(d->constraint.word_list[i] / kFixedScale);
            } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
                p->range_type = kRangeDoubleMinMax;
                p->double_min = d->constraint.range->min / kFixedScale;
                p->double_max = d->constraint.range->max / kFixedScale;
            }
            return true;
        case SANE_TYPE_STRING: {
            // Sized from the descriptor, so long values are not cut.
            std::vector<char> buf(static_cast<size_t>(std::max<SANE_Int>(d->size, 256)) + 1, '\0');
            // The buffer holds at least 256 characters plus one more zero, which a backend writing
            // at most size bytes never reaches, so buf.data() stays terminated. A descriptor size
            // of 32 gives 257 bytes, and a failed read leaves an empty string.
            dev.api->ControlOption(dev.handle, option, SANE_ACTION_GET_VALUE, buf.data(), nullptr);
            p->value_type = kParamString;
            p->string_value = buf.data();
            // The range type is list even without a string-list constraint; string_list then stays
            // empty, and the JSON reply carries an empty value_list.
            p->range_type = kRangeStringList;
            if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list)
                for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
                    p->string_list.emplace_back(*s);
            return true;
        }
        default:
            return false;
    }
}

// range_type "list" with value_list, or "min_max" with value_min/value_max.
template <class T>
void AddNumericRange(cJSON* o, bool is_list, const std::vector<T>& list, bool is_min_max, T min,
                     T max) {
    // At most one of the two forms is written; with neither flag the object gets no range keys, as
    // for an unconstrained int.
    if (is_list) {
        cJSON_AddStringToObject(o, "range_type", "list");
        cJSON* values = cJSON_AddArrayToObject(o, "value_list");
        for (T v : list) cJSON_AddItemToArray(values, cJSON_CreateNumber(v));
    } else if (is_min_max) {
        cJSON_AddStringToObject(o, "range_type", "min_max");
        cJSON_AddNumberToObject(o, "value_min", min);
        cJSON_AddNumberToObject(o, "value_max", max);
    }
}

}  // namespace

// Always returns 0. Options that ReadOne cannot express are left out, and each group descriptor
// starts a group even when no readable option follows it, so empty groups can appear.
int ReadDeviceParams(const SaneDevice& dev, std::vector<DeviceParamGroup>* groups) {
    groups->clear();
    int count = OptionCount(dev);
    for (int n = 1; n < count; ++n) {
        const SANE_Option_Descriptor* d = dev.api->GetOptionDescriptor(dev.handle, n);
        if (!d) continue;
        if (d->type == SANE_TYPE_GROUP) {
            groups->push_back({Title(d), {}});
            continue;
        }
        DeviceParam p;
        if (!ReadOne(dev, n, d, &p)) continue;
        // Settings before the first group join an unnamed one.
        if (groups->empty()) groups->push_back({"", {}});
        groups->back().params.push_back(std::move(p));
    }
    return 0;
}

// For each parameter, the option list is scanned again and the first option whose trimmed title
// equals the name is set. The value field used is chosen by that option's type, not by
// p.value_type, so a JSON parameter carrying only a number can set an int or a fixed option. A
// name with no match, or a refused set, makes the result -1 without stopping later parameters.
int ApplyDeviceParams(const SaneDevice& dev, const std::vector<DeviceParam>& params) {
    if (params.empty()) return -1;
    int result = 0;
    for (const DeviceParam& p : params) {
        int count = OptionCount(dev);
        // With fewer than two options there is nothing to set, so the parameter counts as failed
        // from the start.
        bool done = false, failed = count < 2;
        for (int n = 1; n < count && !done; ++n) {
            const SANE_Option_Descriptor* d = dev.api->GetOptionDescriptor(dev.handle, n);
            if (!d || Title(d) != p.name) continue;
            done = true;
            SANE_Status status;
            switch (d->type) {
                case SANE_TYPE_STRING: {
                    // The backend hands the descriptor's size on, so the buffer has it.
                    std::vector<char> value(std::max(p.string_value.size() + 1,
                                                     static_cast<size_t>(std::max(d->size, 1))),
                                            '\0');
                    // The vector is zero-filled and at least one byte longer than the text, so the
                    // copied string stays terminated. "Color" against a descriptor size of 32
                    // gives 32 bytes, with 27 zeros after the text.
                    memcpy(value.data(), p.string_value.data(), p.string_value.size());
                    status = dev.api->ControlOption(dev.handle, n, SANE_ACTION_SET_VALUE,
                                                    value.data(), nullptr);
                    break;
                }
                case SANE_TYPE_INT: {
                    SANE_Word w = p.int_value;
                    status =
                        dev.api->ControlOption(dev.handle, n, SANE_ACTION_SET_VALUE, &w, nullptr);
                    break;
                }
                case SANE_TYPE_FIXED: {
                    // Scales the value and truncates toward zero: 300.7 becomes 19706675. A NaN,
                    // an infinity or a value beyond a 32-bit word is sent as 0 instead.
                    double scaled = std::trunc(p.double_value * kFixedScale);
                    SANE_Word w = std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0
                                      ? static_cast<SANE_Word>(scaled)
                                      : 0;
                    status =
                        dev.api->ControlOption(dev.handle, n, SANE_ACTION_SET_VALUE, &w, nullptr);
                    break;
                }
                case SANE_TYPE_BOOL: {
                    SANE_Word w = p.bool_value ? SANE_TRUE : SANE_FALSE;
                    status =
                        dev.api->ControlOption(dev.handle, n, SANE_ACTION_SET_VALUE, &w, nullptr);
                    break;
                }
                default:
                    continue;  // not settable: no failure
            }
            if (status != SANE_STATUS_GOOD) failed = true;
        }
        if (!done || failed) result = -1;
    }
    return result;
}

// Presses the first button option whose trimmed title is exactly "恢复默认设置"; buttons take no value,
// so the value pointer is null.
int PressResetButton(const SaneDevice& dev) {
    int count = OptionCount(dev);
    for (int n = 1; n < count; ++n) {
        const SANE_Option_Descriptor* d = dev.api->GetOptionDescriptor(dev.handle, n);
        if (!d || d->type != SANE_TYPE_BUTTON || Title(d) != "恢复默认设置") continue;
        return dev.api->ControlOption(dev.handle, n, SANE_ACTION_SET_VALUE, nullptr, nullptr) ==
                       SANE_STATUS_GOOD
                   ? 0
                   : -1;
    }
    return -1;
}

const DeviceParam* FindParam(const std::vector<DeviceParamGroup>& groups, const std::string& name) {
    for (const DeviceParamGroup& g : groups)
        for (const DeviceParam& p : g.params)
            if (p.name == name) return &p;
    return nullptr;
}

bool FindIntParam(const std::vector<DeviceParamGroup>& groups, const std::string& name,
                  int* value) {
    const DeviceParam* p = FindParam(groups, name);
    // When the parameter is missing or of another type, *value is left unchanged.
    if (!p || p->value_type != kParamInt) return false;
    *value = p->int_value;
    return true;
}

bool SaveDeviceParams(Database& db, const std::vector<DeviceParamGroup>& groups) {
    // Indexed by value_type, whose values 1 to 4 map to the type words that LoadDeviceParams
    // parses back.
    static const char* const kTypes[] = {"", "string", "int", "double", "bool"};
    std::vector<store::DeviceParamRow> rows;
    for (const DeviceParamGroup& g : groups) {
        for (const DeviceParam& p : g.params) {
            std::string value;
            switch (p.value_type) {
                case kParamString:
                    value = p.string_value;
                    break;
                case kParamInt:
                    value = std::to_string(p.int_value);
                    break;
                case kParamBool:
                    value = p.bool_value ? "1" : "0";
                    break;
                // Doubles reach this branch. %f writes six decimals, so 1.5 is stored as
                // "1.500000", and 0.0000004 becomes "0.000000".
                default: {
                    char text[512];
                    snprintf(text, sizeof text, "%f", p.double_value);
                    value = text;
                }
            }
            rows.push_back({p.name, kTypes[p.value_type], value});
        }
    }
    // One row per parameter, in group order; group names are not stored, so loading gives a flat
    // list.
    return store::StoreDeviceParams(db, rows);
}

std::vector<DeviceParam> LoadDeviceParams(Database& db) {
    std::vector<DeviceParam> params;
    for (const store::DeviceParamRow& row : store::LoadDeviceParams(db)) {
        DeviceParam p;
        p.name = row.name;
        if (row.type == "string") {
            p.value_type = kParamString;
            p.string_value = row.value;
        } else if (row.type == "int") {
            p.value_type = kParamInt;
            p.int_value = atoi(row.value.c_str());
        } else if (row.type == "double") {
            p.value_type = kParamDouble;
            p.double_value = atof(row.value.c_str());
        } else if (row.type == "bool") {
            p.value_type = kParamBool;
            p.bool_value = atoi(row.value.c_str()) != 0;
        }
        // A row with an unknown type word keeps the default string type with an empty value and is
        // still returned; atoi above gives 0 for text that is not a number.
        params.push_back(std::move(p));
    }
    return params;
}

// Returns a new array that the caller owns and frees with cJSON_Delete. Each group becomes an
// object with group_name and group_param, and each parameter an object with name, value_type,
// value and, when it has one, its range.
cJSON* DeviceParamsToJson(const std::vector<DeviceParamGroup>& groups) {
    cJSON* array = cJSON_CreateArray();
    for (const DeviceParamGroup& g : groups) {
        cJSON* group = cJSON_CreateObject();
        cJSON_AddStringToObject(group, "group_name", g.name.c_str());
        cJSON* list = cJSON_AddArrayToObject(group, "group_param");
        for (const DeviceParam& p : g.params) {
            cJSON* o = cJSON_CreateObject();
            cJSON_AddStringToObject(o, "name", p.name.c_str());
            switch (p.value_type) {
                case kParamString:
                    cJSON_AddStringToObject(o, "value_type", "string");
                    cJSON_AddStringToObject(o, "value", p.string_value.c_str());
                    cJSON_AddStringToObject(o, "range_type", "list");
                    AddStringArray(o, "value_list", p.string_list);
                    break;
                case kParamInt:
                    cJSON_AddStringToObject(o, "value_type", "int");
                    cJSON_AddNumberToObject(o, "value", p.int_value);
                    AddNumericRange(o, p.range_type == kRangeIntList, p.int_list,
                                    p.range_type == kRangeIntMinMax, p.int_min, p.int_max);
                    break;
                case kParamDouble:
                    cJSON_AddStringToObject(o, "value_type", "double");
                    cJSON_AddNumberToObject(o, "value", p.double_value);
                    AddNumericRange(o, p.range_type == kRangeDoubleList, p.double_list,
                                    p.range_type == kRangeDoubleMinMax, p.double_min, p.double_max);
                    break;
                case kParamBool:
                    cJSON_AddStringToObject(o, "value_type", "bool");
                    cJSON_AddBoolToObject(o, "value", p.bool_value);
                    break;
            }
            cJSON_AddItemToArray(list, o);
        }
        cJSON_AddItemToArray(array, group);
    }
    return array;
}

// A missing device_param array gives an empty list, which ApplyDeviceParams turns into -1. Entries
// that are not objects are skipped, and an object without a string name keeps an empty name and is
// still returned. value_type stays at its default, because ApplyDeviceParams takes the type from
// the descriptor.
std::vector<DeviceParam> DeviceParamsFromJson(const cJSON* request) {
    std::vector<DeviceParam> params;
    const cJSON* array = JsonArray(request, "device_param");
    if (!array) return params;
    for (const cJSON* e = array->child; e; e = e->next) {
        if (!cJSON_IsObject(e)) continue;
        DeviceParam p;
        // Members in order: a later name or value replaces an earlier one.
        for (const cJSON* m = e->child; m; m = m->next) {
            if (!m->string) continue;
            if (strcmp(m->string, "name") == 0) {
                if (cJSON_IsString(m)) p.name = m->valuestring;
            } else if (strcmp(m->string, "value") == 0) {
                if (cJSON_IsString(m)) {
                    p.string_value = m->valuestring;
                } else if (cJSON_IsNumber(m)) {
                    double v = m->valuedouble;
                    // A number fills both int_value and double_value: 2.9 gives 2 and 2.9, and 3e9
                    // clamps int_value to INT32_MAX while double_value keeps 3e9.
                    p.int_value = v >= 2147483647.0    ? INT32_MAX
                                  : v <= -2147483648.0 ? INT32_MIN
                                                       : static_cast<int>(v);
                    p.double_value = v;
                } else if (cJSON_IsBool(m)) {
                    p.bool_value = cJSON_IsTrue(m) != 0;
                }
            }
        }
        params.push_back(std::move(p));
    }
    return params;
}
