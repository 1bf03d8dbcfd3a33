// Owning handles for cJSON trees and printed texts.
#pragma once

#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "jzutil/JsonPtr.h"

namespace vscanner {

using jzutil::JsonPtr;

// Gives an empty handle when cJSON_Parse fails; parsing stops at the first NUL in text.
inline JsonPtr ParseJson(const std::string& text) { return JsonPtr(cJSON_Parse(text.c_str())); }

inline std::string PrintJson(const cJSON* node) {
    // Empty when printing fails; the printed buffer is freed by JsonText once copied.
    jzutil::JsonText text(cJSON_PrintUnformatted(node));
    return text ? std::string(text.get()) : std::string();
}

// Keys match case-sensitively; a missing key or a value of another type gives the fallback, so a
// number read here yields fallback.
inline std::string JsonString(const cJSON* object, const char* key,
                              const std::string& fallback = {}) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? std::string(item->valuestring) : fallback;
}

inline double JsonNumber(const cJSON* object, const char* key, double fallback) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsNumber(item) ? item->valuedouble : fallback;
}

inline bool JsonBool(const cJSON* object, const char* key, bool fallback) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    // Only JSON true and false count; a number such as 1 gives the fallback.
    return cJSON_IsBool(item) ? cJSON_IsTrue(item) : fallback;
}

}  // namespace vscanner
