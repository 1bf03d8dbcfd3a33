// Reading a driver setting: its JSON text through the two-call length
// protocol, and the option count.
#pragma once

#include <scanner.h>

#include <string>

namespace jzsane {

// Empty when the driver does not answer the protocol as expected.
std::string read_option_json(SCANNERHANDLE handle, int option);
int read_option_count(SCANNERHANDLE handle);

}  // namespace jzsane
