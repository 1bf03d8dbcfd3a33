/*
 * Keeps one text entry per option in a vector that is searched linearly. record creates or updates
 * an entry from option JSON. set_current changes only an existing entry. find returns a pointer
 * into the vector, which a later record that appends, or clear, can invalidate.
 */
#include "value_table.h"

#include <algorithm>
#include <cstdio>

#include "json_ptr.h"

namespace jzsane {

std::string current_value_text(const cJSON* cur, bool int_type) {
    if (cJSON_IsNumber(cur)) {
        // 512 bytes hold any "%f" output of a double, because the largest double prints with 309
        // integer digits.
        char text[512];
        if (int_type) {
            std::snprintf(text, sizeof text, "%d", cur->valueint);
        } else {
            std::snprintf(text, sizeof text, "%f", cur->valuedouble);
        }
        return text;
    }
    if (cJSON_IsBool(cur)) return cJSON_IsTrue(cur) ? "true" : "false";
    if (cJSON_IsNull(cur)) return "null";
    // A null cur fails every check above, so it yields the empty string.
    return cur ? json_element_text(cur) : "";
}

const value_entry* ValueTable::find(int option) const {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [option](const value_entry& e) { return e.option == option; });
    return it == entries_.end() ? nullptr : &*it;
}

bool ValueTable::record(int option, const cJSON* json) {
    const std::string type = json_string_or_empty(json, "type");
    std::string text = current_value_text(json_member(json, "cur"), type == "int");
    for (value_entry& e : entries_) {
        if (e.option != option) continue;
        const bool changed = e.current != text;
        e.current = std::move(text);
        return changed;
    }
    entries_.push_back({option, type, std::move(text)});
    return false;
}

// Does nothing for an option that record has not seen, so every entry keeps the type it was
// recorded with.
void ValueTable::set_current(int option, const std::string& text) {
    for (value_entry& e : entries_) {
        if (e.option == option) {
            e.current = text;
            return;
        }
    }
}

}  // namespace jzsane
