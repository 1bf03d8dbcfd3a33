#include "GlobalConfigCommands.h"

#include "CodePage.h"
#include "ManagerV2.h"

namespace ver_2 {

void HandleSetGlobalConfig(CommandContext& ctx) {
    GlobalConfig values;
    unsigned mask = 0;
    const cJSON* r = ctx.request;
    if (auto v = JsonString(r, "file_save_path")) values.file_save_path = Utf8ToSystem(*v), mask |= kFileSavePath;
    if (auto v = JsonString(r, "file_name_prefix")) values.file_name_prefix = Utf8ToSystem(*v), mask |= kFileNamePrefix;
    if (auto v = JsonString(r, "file_name_mode")) values.file_name_mode = *v, mask |= kFileNameMode;
    if (auto v = JsonString(r, "image_format")) values.image_format = *v, mask |= kImageFormat;
    if (auto v = JsonInt(r, "image_jpeg_quality")) values.image_jpeg_quality = *v, mask |= kImageJpegQuality;
    if (auto v = JsonString(r, "image_tiff_compression")) values.image_tiff_compression = *v, mask |= kImageTiffCompression;
    if (auto v = JsonInt(r, "image_tiff_jpeg_quality")) values.image_tiff_jpeg_quality = *v, mask |= kImageTiffJpegQuality;
    std::string err;
    int ret = ctx.manager.SetGlobalConfig(values, mask, &err);
    SendReply(ctx, ret, err);
}

void HandleGetGlobalConfig(CommandContext& ctx) {
    GlobalConfig c = ctx.manager.global_config();
    JsonPtr results(cJSON_CreateObject());
    cJSON* o = results.get();
    cJSON_AddStringToObject(o, "file_save_path", SystemToUtf8(c.file_save_path).c_str());
    cJSON_AddStringToObject(o, "file_name_prefix", SystemToUtf8(c.file_name_prefix).c_str());
    cJSON_AddStringToObject(o, "file_name_mode", c.file_name_mode.c_str());
    cJSON_AddStringToObject(o, "image_format", c.image_format.c_str());
    cJSON_AddNumberToObject(o, "image_jpeg_quality", c.image_jpeg_quality);
    cJSON_AddStringToObject(o, "image_tiff_compression", c.image_tiff_compression.c_str());
    cJSON_AddNumberToObject(o, "image_tiff_jpeg_quality", c.image_tiff_jpeg_quality);
    SendReply(ctx, 0, std::move(results), {});
}

}  // namespace ver_2
