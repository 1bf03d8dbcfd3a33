// What a shell command writes to its standard output, for tests that check a
// file with the tools people would use on it (pdfinfo, tiffinfo, unzip).
#pragma once

#include <string>

namespace testsupport {

// Empty when the command could not be run.
std::string CommandOutput(const std::string& command);

}  // namespace testsupport
