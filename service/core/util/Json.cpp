#include "core/util/Json.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

const cJSON* FirstMember(const cJSON* object, const char* key) {
    if (!cJSON_IsObject(object)) return nullptr;
    for (const cJSON* m = object->child; m; m = m->next)
        if (m->string && strcmp(m->string, key) == 0) return m;
    return nullptr;
}

int ToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

std::optional<std::string> JsonString(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    if (!cJSON_IsString(m) || !m->valuestring) return std::nullopt;
    return std::string(m->valuestring);
}

std::optional<int> JsonInt(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    if (!cJSON_IsNumber(m)) return std::nullopt;
    return ToInt(m->valuedouble);
}

std::optional<double> JsonNumber(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    if (!cJSON_IsNumber(m)) return std::nullopt;
    return m->valuedouble;
}

std::optional<bool> JsonBool(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    if (!cJSON_IsBool(m)) return std::nullopt;
    return cJSON_IsTrue(m) != 0;
}

const cJSON* JsonArray(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    return cJSON_IsArray(m) ? m : nullptr;
}

const cJSON* JsonObject(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    return cJSON_IsObject(m) ? m : nullptr;
}

std::optional<std::vector<std::string>> JsonStringArray(const cJSON* object, const char* key) {
    const cJSON* a = JsonArray(object, key);
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    for (const cJSON* e = a->child; e; e = e->next)
        if (cJSON_IsString(e) && e->valuestring) out.emplace_back(e->valuestring);
    return out;
}

std::optional<std::vector<int>> JsonIntArray(const cJSON* object, const char* key) {
    const cJSON* a = JsonArray(object, key);
    if (!a) return std::nullopt;
    std::vector<int> out;
    for (const cJSON* e = a->child; e; e = e->next)
        if (cJSON_IsNumber(e)) out.push_back(ToInt(e->valuedouble));
    return out;
}

void AddStringArray(cJSON* object, const char* key, const std::vector<std::string>& texts) {
    cJSON* array = cJSON_AddArrayToObject(object, key);
    for (const std::string& text : texts)
        cJSON_AddItemToArray(array, cJSON_CreateString(text.c_str()));
}
