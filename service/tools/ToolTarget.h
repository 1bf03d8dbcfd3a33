// What every image tool needs besides its inputs: the configuration read when
// the command started, whether its outputs are temporary, and the saved-files
// list that kept outputs join as soon as they are complete. Service thread only.
#pragma once

#include <string>

#include "JzBaseImage.h"
#include "files/GlobalConfig.h"
#include "files/SavedFiles.h"

namespace tools {

struct ToolTarget {
    const files::GlobalConfig& config;
    bool temp;
    SavedFiles& saved;
};

// Writes a result image in the configured format and registers it when kept;
// the path is set only on success.
int SaveResultImage(const ToolTarget& target, JzImage image, std::string* path);
// Registers a complete output file when kept.
void KeepOutput(const ToolTarget& target, const std::string& path);

}  // namespace tools
