/*
 * Runs the command through popen and gathers everything it writes to standard output.
 */
#include "support/command_output.h"

#include <cstdio>

namespace testsupport {

std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

}  // namespace testsupport
