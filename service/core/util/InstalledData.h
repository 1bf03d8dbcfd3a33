// Files an installed scanhost ships beside itself: share/scanhost/ relative
// to the executable's folder, so an installed tree works under any prefix
// (a build tree links what it needs there).
#pragma once

#include <string>

// "<executable folder>/<bin to share/scanhost>/name"; empty when the
// executable's path cannot be read.
std::string InstalledDataPath(const char* name);
