// Local file commands. Opening the file the client names is what
// load_local_image is for (a regular file only); deleting is limited to files
// the service wrote.
#include "v2/FileCommands.h"

#include "core/util/CodePage.h"
#include "files/ResultFiles.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

void HandleLoadLocalImage(CommandContext& ctx) {
    const std::string path = Utf8ToSystem(JsonString(ctx.request, "image_path").value_or(""));
    if (!SendDataUrlReply(ctx, "image_base64", path)) SendReply(ctx, -1, ErrorText());
}

void HandleSaveLocalImage(CommandContext& ctx) {
    std::string path;
    int ret = ctx.manager.DecodeDataUrl(JsonString(ctx.request, "image_base64").value_or(""), false,
                                        &path);
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddStringToObject(results.get(), "image_path", SystemToUtf8(path).c_str());
    SendReply(ctx, ret, std::move(results), ErrorText());
}

void HandleDeleteLocalFile(CommandContext& ctx) {
    std::string path = Utf8ToSystem(JsonString(ctx.request, "file_path").value_or(""));
    SendReply(ctx, ctx.manager.saved_files().Delete(path), ErrorText());
}

void HandleClearGlobalFileSavePath(CommandContext& ctx) {
    ctx.manager.saved_files().Clear();
    SendReply(ctx, 0, {});
}

}  // namespace ver_2
