// The name the backend announces to the driver: its own library file name
// without "lib" and the ".so..." suffix, "jzsane" when it cannot be found.
#pragma once

#include <string>
#include <string_view>

namespace jzsane {

std::string backend_name_from_path(std::string_view path);
const std::string& backend_name();

}  // namespace jzsane
