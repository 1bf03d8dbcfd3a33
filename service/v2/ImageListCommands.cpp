// Image list commands on the current batch. Tags pass through unconverted
// (UTF-8); local paths are converted to the system code page.
#include "v2/ImageListCommands.h"

#include "core/util/CodePage.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

namespace {

// A list key's elements of the right type, and whether the array held only
// those: a list with an element of another type is refused instead of acted
// on without it.
template <typename T>
std::vector<T> ListOf(const std::optional<std::vector<T>>& list, const cJSON* array, bool* whole) {
    *whole = !array || cJSON_GetArraySize(array) == static_cast<int>(list->size());
    return list.value_or(std::vector<T>{});
}

// The indexes of a list key; an element that is not a number becomes the
// invalid index -1.
std::vector<int> IndexList(const cJSON* request, const char* key) {
    bool whole;
    std::vector<int> indexes = ListOf(JsonIntArray(request, key), JsonArray(request, key), &whole);
    if (!whole) indexes.push_back(-1);
    return indexes;
}

int Index(const CommandContext& ctx, const char* key) {
    return JsonInt(ctx.request, key).value_or(0);
}

std::string Text(const CommandContext& ctx, const char* key) {
    return JsonString(ctx.request, key).value_or("");
}

}  // namespace

void HandleGetImageThumbnailList(CommandContext& ctx) {
    std::vector<std::pair<std::string, std::string>> list;
    std::string err;
    int ret = ctx.manager.GetImageThumbnailList(&list, &err);
    if (ret != 0) return SendReply(ctx, ret, err);
    // A thousand thumbnails are some 20 MB of text: written straight into the
    // reply rather than copied into a cJSON tree and printed from it.
    SendArrayReply(ctx, "image_thumbnail_list", [&](std::string* out) {
        size_t size = 0;
        for (const auto& [tag, url] : list) size += tag.size() + url.size() + 64;
        out->reserve(out->size() + size);
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0) *out += ", ";
            // cJSON took the texts as C strings, ending at a NUL byte.
            *out += "{\n\t\t\t\"image_tag\":\t\"";
            AppendJsonEscaped(list[i].first.c_str(), true, out);
            *out += "\",\n\t\t\t\"image_base64\":\t\"";
            // A stored data URL is a fixed prefix and Base64 text: nothing in
            // it needs escaping.
            *out += list[i].second;
            *out += "\"\n\t\t}";
        }
    });
}

void HandleGetImageCount(CommandContext& ctx) {
    int count = 0;
    std::string err;
    int ret = ctx.manager.GetImageCount(&count, &err);
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddNumberToObject(results.get(), "image_count", count);
    SendReply(ctx, ret, std::move(results), err);
}

void HandleLoadImage(CommandContext& ctx) {
    std::string tag, url, err;
    int ret = ctx.manager.LoadBatchImage(Index(ctx, "image_index"), &tag, &url, &err);
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddStringToObject(results.get(), "image_tag", tag.c_str());
    cJSON_AddStringToObject(results.get(), "image_base64", url.c_str());
    SendReply(ctx, ret, std::move(results), err);
}

void HandleSaveImage(CommandContext& ctx) {
    std::string path, err;
    int ret = ctx.manager.SaveImageToFile(Index(ctx, "image_index"), false, &path, &err);
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddStringToObject(results.get(), "image_path", SystemToUtf8(path).c_str());
    SendReply(ctx, ret, std::move(results), err);
}

void HandleInsertLocalImage(CommandContext& ctx) {
    std::string err;
    int ret = ctx.manager.InsertLocalImage(Utf8ToSystem(Text(ctx, "image_path")),
                                           JsonInt(ctx.request, "insert_pos").value_or(-1),
                                           Text(ctx, "image_tag"), &err);
    SendReply(ctx, ret, err);
}

void HandleInsertImage(CommandContext& ctx) {
    std::string err;
    int ret = ctx.manager.InsertImage(Text(ctx, "image_base64"),
                                      JsonInt(ctx.request, "insert_pos").value_or(-1),
                                      Text(ctx, "image_tag"), &err);
    SendReply(ctx, ret, err);
}

void HandleModifyImageTag(CommandContext& ctx) {
    bool all_texts;
    std::vector<std::string> tags = ListOf(JsonStringArray(ctx.request, "image_tag_list"),
                                           JsonArray(ctx.request, "image_tag_list"), &all_texts);
    std::string err = ErrorText();
    int ret = all_texts ? ctx.manager.ModifyImageTag(IndexList(ctx.request, "image_index_list"),
                                                     tags, &err)
                        : -1;
    SendReply(ctx, ret, err);
}

void HandleDeleteImage(CommandContext& ctx) {
    std::string err;
    SendReply(ctx, ctx.manager.DeleteImage(IndexList(ctx.request, "image_index_list"), &err), err);
}

void HandleClearImageList(CommandContext& ctx) {
    std::string err;
    SendReply(ctx, ctx.manager.ClearImageList(&err), err);
}

void HandleModifyImage(CommandContext& ctx) {
    std::string err;
    int ret = ctx.manager.ModifyImage(Index(ctx, "image_index"), Text(ctx, "image_base64"), &err);
    SendReply(ctx, ret, err);
}

void HandleModifyImageByLocal(CommandContext& ctx) {
    std::string err;
    int ret = ctx.manager.ModifyImageByLocal(Index(ctx, "image_index"),
                                             Utf8ToSystem(Text(ctx, "image_path")), &err);
    SendReply(ctx, ret, err);
}

void HandleMoveImage(CommandContext& ctx) {
    std::string err;
    int ret = ctx.manager.MoveImage(IndexList(ctx.request, "image_index_list"),
                                    JsonString(ctx.request, "mode").value_or("index"),
                                    Index(ctx, "target"), &err);
    SendReply(ctx, ret, err);
}

void HandleExchangeImage(CommandContext& ctx) {
    std::string err;
    int ret =
        ctx.manager.ExchangeImage(Index(ctx, "image_index_1"), Index(ctx, "image_index_2"), &err);
    SendReply(ctx, ret, err);
}

void HandleImageBookSort(CommandContext& ctx) {
    std::string err;
    SendReply(ctx, ctx.manager.ImageBookSort(&err), err);
}

}  // namespace ver_2
