/*
 * Turns a cJSON element into text. Strings come back unquoted, other values are printed compactly,
 * and failed printing gives empty text.
 */
#include "json_ptr.h"

#include <memory>

namespace jzsane {

std::string json_element_text(const cJSON* item) {
    if (cJSON_IsString(item)) return item->valuestring;
    const std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(item),
                                                               &cJSON_free);
    return printed ? printed.get() : "";
}

}  // namespace jzsane
