// Dependency condition text -> parsed condition, evaluated against a few
// current values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "condition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<jzsane::depend_condition> condition = jzsane::parse_condition(text);
    if (!condition) return 0;
    for (const char* current : {"", "0", "15", "双面", "true", "1e308", "nan"}) {
        jzsane::condition_holds(*condition, current);
    }
    return 0;
}
