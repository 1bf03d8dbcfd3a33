// Owners for cJSON trees and the texts cJSON prints.
#pragma once

#include <cjson/cJSON.h>

#include <memory>

namespace jzutil {

struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

struct JsonTextDeleter {
    void operator()(char* text) const { cJSON_free(text); }
};
using JsonText = std::unique_ptr<char, JsonTextDeleter>;

}  // namespace jzutil
