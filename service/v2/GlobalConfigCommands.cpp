/*
 * Reads and writes the global file-saving configuration for the client. The set handler copies
 * each key that is present with the right type into a GlobalConfig and marks it in a mask, so the
 * manager validates and stores only those members. When the manager refuses, the handler names the
 * first refused key in bad_key. The get handler returns every member, converting the save path and
 * prefix back to UTF-8.
 */
#include "v2/GlobalConfigCommands.h"

#include <utility>
#include <vector>

#include "core/util/CodePage.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

void HandleSetGlobalConfig(CommandContext& ctx) {
    files::GlobalConfig values;
    unsigned mask = 0;
    // The given keys, in the order they are checked, kept so that a refused key can be named after
    // the manager returns.
    std::vector<std::pair<const char*, files::GlobalConfigMask>> given;
    const cJSON* r = ctx.request;
    // Each key present with the right type joins the mask.
    auto text = [&](const char* key, files::GlobalConfigMask bit, std::string* out,
                    bool path_text) {
        // Paths and name prefixes are converted to the system code page; mode, format and
        // compression names stay as given.
        if (auto v = JsonString(r, key)) {
            *out = path_text ? Utf8ToSystem(*v) : *v;
            mask |= bit;
            given.emplace_back(key, bit);
        }
    };
    auto number = [&](const char* key, files::GlobalConfigMask bit, int* out) {
        if (auto v = JsonInt(r, key)) {
            *out = *v;
            mask |= bit;
            given.emplace_back(key, bit);
        }
    };
    text("file_save_path", files::kFileSavePath, &values.file_save_path, true);
    text("file_name_prefix", files::kFileNamePrefix, &values.file_name_prefix, true);
    text("file_name_mode", files::kFileNameMode, &values.file_name_mode, false);
    text("image_format", files::kImageFormat, &values.image_format, false);
    number("image_jpeg_quality", files::kImageJpegQuality, &values.image_jpeg_quality);
    text("image_tiff_compression", files::kImageTiffCompression, &values.image_tiff_compression,
         false);
    number("image_tiff_jpeg_quality", files::kImageTiffJpegQuality,
           &values.image_tiff_jpeg_quality);
    std::string err;
    int ret = ctx.manager.SetGlobalConfig(values, mask, &err);
    // For a client that asked for reasons: the first member that was refused.
    for (const auto& [key, bit] : given) {
        // After a failure, each given member is rechecked on its own. For example, with
        // file_name_mode and image_jpeg_quality given and only the quality refused by
        // ValidGlobalConfig, bad_key becomes "image_jpeg_quality". A failed write, where every
        // member is valid, leaves bad_key unset.
        if (ret == 0 || files::ValidGlobalConfig(values, bit)) continue;
        ctx.bad_key = key;
        break;
    }
    SendReply(ctx, ret, err);
}

void HandleGetGlobalConfig(CommandContext& ctx) {
    // This is a copy taken under the manager lock, so the reply is built without holding it.
    files::GlobalConfig c = ctx.manager.global_config();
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
