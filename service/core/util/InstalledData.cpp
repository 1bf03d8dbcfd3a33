/*
 * Builds a path to an installed data file from the running executable's own location, read from
 * /proc/self/exe.
 */
#include "core/util/InstalledData.h"

#include <limits.h>
#include <unistd.h>

std::string InstalledDataPath(const char* name) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + SCANHOST_DATA_FROM_BIN + name;
}
