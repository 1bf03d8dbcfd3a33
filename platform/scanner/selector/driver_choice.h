// Which driver library the hosts' `scanner` library loads. The environment
// variable SCANHOST_DRIVER wins over the `library` key of config.ini's
// [driver] section; without either it is the virtual scanner. A value is
// "virtual", "sane" (the bridge to the system's SANE) or a library path.
#pragma once

#include <string>

namespace scanner_selector {

inline constexpr const char* kDriverVariable = "SCANHOST_DRIVER";

// The library file to load: a named driver lives in `own_folder` (ending in
// '/'), beside the selector; a value holding a '/' is a path as it stands.
// An empty result: the value names no driver.
std::string DriverLibraryPath(const std::string& env_value, const std::string& config_value,
                              const std::string& own_folder);

// The setting's value as this process sees it (environment, then config.ini).
std::string ConfiguredDriver(std::string& config_value);

}  // namespace scanner_selector
