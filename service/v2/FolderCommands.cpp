// Folder binding commands. Files are always numbered by position, whatever
// name_mode says.
#include "v2/FolderCommands.h"

#include "core/util/CodePage.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

void HandleBindFolder(CommandContext& ctx) {
    std::string folder = Utf8ToSystem(JsonString(ctx.request, "folder").value_or(""));
    std::string err;
    int ret = ctx.manager.BindFolder(folder, JsonInt(ctx.request, "name_width").value_or(1),
                                     JsonInt(ctx.request, "name_base").value_or(0), &err);
    SendReply(ctx, ret, err);
}

void HandleStopBindFolder(CommandContext& ctx) {
    std::string err;
    SendReply(ctx, ctx.manager.StopBindFolder(&err), err);
}

}  // namespace ver_2
