// Owning cJSON pointer and the member lookups of the option JSON: names match
// exactly, the first member of a name wins, a member of the wrong type counts
// as absent.
#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <string_view>

#include "jzutil/JsonPtr.h"

namespace jzsane {

using jzutil::JsonPtr;

inline JsonPtr parse_json(std::string_view text) {
    return JsonPtr(cJSON_ParseWithLength(text.data(), text.size()));
}

inline const cJSON* json_member(const cJSON* object, const char* name) {
    return cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
}

inline const char* json_string(const cJSON* object, const char* name) {
    const cJSON* item = json_member(object, name);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

inline std::string json_string_or_empty(const cJSON* object, const char* name) {
    const char* text = json_string(object, name);
    return text ? text : "";
}

// An element turned into text: strings as they are, anything else printed.
std::string json_element_text(const cJSON* item);

}  // namespace jzsane
