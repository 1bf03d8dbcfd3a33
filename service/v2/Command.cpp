#include "v2/Command.h"

#include <cstring>

#include "core/util/CodePage.h"
#include "files/ResultFiles.h"

namespace ver_2 {

namespace {

JsonPtr BuildReply(const CommandContext& ctx, int ret, JsonPtr results, const std::string& err) {
    JsonPtr reply(cJSON_CreateObject());
    if (!reply) return reply;
    cJSON_AddStringToObject(reply.get(), "func", ctx.func.c_str());
    if (ctx.iden) cJSON_AddStringToObject(reply.get(), "iden", ctx.iden->c_str());
    cJSON_AddNumberToObject(reply.get(), "ret", ret);
    if (ret == 0 && results) {
        while (cJSON* item = results->child) {
            cJSON_DetachItemViaPointer(results.get(), item);
            cJSON_AddItemToObject(reply.get(), item->string, item);
        }
    }
    if (ret != 0) cJSON_AddStringToObject(reply.get(), "err_info", SystemToUtf8(err).c_str());
    return reply;
}

}  // namespace

void SendReply(const CommandContext& ctx, int ret, JsonPtr results, const std::string& err) {
    JsonPtr reply = BuildReply(ctx, ret, std::move(results), err);
    if (!reply) return;
    JsonText text(cJSON_Print(reply.get()));
    if (text && *text) ctx.reply.SendText(text.get(), strlen(text.get()));
}

bool SendDataUrlReply(const CommandContext& ctx, const char* key, const std::string& path) {
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddStringToObject(results.get(), key, "");
    JsonPtr reply = BuildReply(ctx, 0, std::move(results), {});
    std::string text;
    if (!reply ||
        !PrintFillingLastString(
            reply.get(), [&](std::string* out) { return AppendDataUrl(path, out); }, &text))
        return false;
    ctx.reply.SendText(text.data(), text.size());
    return true;
}

void SendReply(const CommandContext& ctx, int ret, const std::string& err) {
    SendReply(ctx, ret, nullptr, err);
}

JsonPtr NewEvent(const char* func, const std::optional<std::string>& iden) {
    JsonPtr event(cJSON_CreateObject());
    if (!event) return event;
    cJSON_AddStringToObject(event.get(), "func", func);
    if (iden) cJSON_AddStringToObject(event.get(), "iden", iden->c_str());
    return event;
}

}  // namespace ver_2
