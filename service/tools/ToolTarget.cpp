/*
 * Writes a tool's result image through the configured writer and adds each finished output to the
 * saved-files list unless the target is temporary.
 */
#include "tools/ToolTarget.h"

#include "files/ResultFiles.h"

namespace tools {

int SaveResultImage(const ToolTarget& target, JzImage image, std::string* path) {
    if (files::SaveImageFile(target.config, image, target.temp, path) != 0) return -1;
    KeepOutput(target, *path);
    return 0;
}

void KeepOutput(const ToolTarget& target, const std::string& path) {
    if (!target.temp) target.saved.Add(path);
}

}  // namespace tools
