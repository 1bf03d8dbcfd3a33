#include "option_json_reader.h"

#include <cstring>
#include <vector>

namespace jzsane {
namespace {

// Setting descriptions are small; a larger claim is a driver fault, not a
// reason to allocate.
constexpr unsigned kMaxOptionJson = 1u << 20;

}  // namespace

std::string read_option_json(SCANNERHANDLE handle, int option) {
    unsigned int length = 0;
    if (jz_scanner_get_parameter(handle, option, nullptr, &length) !=
        JZ_SCANNER_ERR_INSUFFICIENT_MEMORY) {
        return {};
    }
    if (length > kMaxOptionJson) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 4, '\0');
    unsigned int filled = length;
    if (jz_scanner_get_parameter(handle, option, buffer.data(), &filled) != JZ_SCANNER_OK)
        return {};
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

int read_option_count(SCANNERHANDLE handle) {
    unsigned int count = 0;
    jz_scanner_get_parameter(handle, 0, nullptr, &count);
    return static_cast<int>(count);
}

}  // namespace jzsane
