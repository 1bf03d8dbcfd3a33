/*
 * Turns the driver setting into a library file to load. DriverLibraryPath prefers the environment
 * value over config.ini's, maps a known name onto its file in the selector's folder, and passes a
 * value containing '/' through unchanged. ConfiguredDriver fills in the config value and returns
 * the environment one.
 */
#include "driver_choice.h"

#include <cstdlib>

#include "JzBaseStrings.h"

namespace scanner_selector {
namespace {

struct NamedDriver {
    const char* name;
    const char* file;
};

constexpr NamedDriver kDrivers[] = {
    {"virtual", "libscanner-virtual.so"},
    {"sane", "libscanner-sane.so"},
};

}  // namespace

std::string DriverLibraryPath(const std::string& env_value, const std::string& config_value,
                              const std::string& own_folder) {
    // An environment variable set to the empty string counts as unset, so config.ini decides.
    const std::string& value = !env_value.empty() ? env_value : config_value;
    // When neither source is set, the first table entry is used: the virtual driver.
    if (value.empty()) return own_folder + kDrivers[0].file;
    for (const NamedDriver& driver : kDrivers)
        if (value == driver.name) return own_folder + driver.file;
    if (value.find('/') != std::string::npos) return value;
    return {};
}

std::string ConfiguredDriver(std::string& config_value) {
    config_value =
        jzbase::ProfileString(jzbase::ConfigPath() + "config.ini", "driver", "library", "");
    const char* env = std::getenv(kDriverVariable);
    return env ? env : "";
}

}  // namespace scanner_selector
