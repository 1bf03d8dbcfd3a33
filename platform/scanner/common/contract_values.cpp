/*
 * Helpers for two value conventions of the contract: copying an option's JSON text out with its
 * terminating zero under the two-call length protocol, and reading a real value given as either a
 * double or a float.
 */
#include <cstring>

#include "contract_driver.h"

namespace vscanner {

int CopyOptionJson(const std::string& json, char* buffer, unsigned int* len) {
    unsigned int needed = static_cast<unsigned int>(json.size() + 1);
    if (!buffer || *len < needed) {
        *len = needed;
        return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
    }
    std::memcpy(buffer, json.c_str(), needed);
    *len = needed;
    return JZ_SCANNER_OK;
}

bool ReadReal(const void* value, unsigned int len, double& out) {
    if (value && len == sizeof(double)) {
        std::memcpy(&out, value, sizeof out);
        return true;
    }
    if (value && len == sizeof(float)) {
        float single = 0;
        std::memcpy(&single, value, sizeof single);
        out = single;
        return true;
    }
    return false;
}

}  // namespace vscanner
