/*
 * Builds the reply envelope and event objects, and sends replies through the context's ReplySink.
 * BuildReply moves the result members into the reply on success, and on failure adds err_info
 * converted to UTF-8 plus, if the client asked, a reason and the refused key. SendDataUrlReply and
 * SendArrayReply leave an empty last member that the print step fills, so file data and array
 * elements are written into the text instead of into the cJSON tree.
 */
#include "v2/Command.h"

#include <cstring>

#include "core/util/CodePage.h"
#include "files/ResultFiles.h"

namespace ver_2 {

namespace {

// kNothing and kFreeBackend are the only needs met without an initialised backend.
bool NeedsBackend(Needs needs) { return needs != Needs::kNothing && needs != Needs::kFreeBackend; }

bool NeedsDevice(Needs needs) { return needs == Needs::kDevice || needs == Needs::kIdleDevice; }

JsonPtr BuildReply(const CommandContext& ctx, int ret, JsonPtr results, const std::string& err) {
    JsonPtr reply(cJSON_CreateObject());
    if (!reply) return reply;
    cJSON_AddStringToObject(reply.get(), "func", ctx.func.c_str());
    if (ctx.iden) cJSON_AddStringToObject(reply.get(), "iden", ctx.iden->c_str());
    cJSON_AddNumberToObject(reply.get(), "ret", ret);
    if (ret == 0 && results) {
        // Each pass detaches the first child until results is empty, moving it with its own key
        // into the reply. On failure, results is freed unread.
        while (cJSON* item = results->child) {
            cJSON_DetachItemViaPointer(results.get(), item);
            cJSON_AddItemToObject(reply.get(), item->string, item);
        }
    }
    if (ret != 0) cJSON_AddStringToObject(reply.get(), "err_info", SystemToUtf8(err).c_str());
    // The reason and param members appear only on failure, and only for a client that switched
    // error_reason on.
    if (ret != 0 && ctx.state.error_reason) {
        const char* reason = FailureReason(ctx, err);
        cJSON_AddStringToObject(reply.get(), "reason", reason);
        if (!ctx.bad_key.empty())
            cJSON_AddStringToObject(reply.get(), "param", ctx.bad_key.c_str());
    }
    return reply;
}

}  // namespace

// The first matching check wins. For example, open_device (kFreeDevice) before init_device gives
// "not_initialised", not "busy". A bad key or the bad-parameter text wins over every need, and any
// failure of a local-path tool or a kFileError row gives "file_error".
const char* FailureReason(const CommandContext& ctx, const std::string& err) {
    const CommandState& s = ctx.state;
    // The system code page form is converted once and then compared with err byte for byte.
    static const std::string kBadParameter = Utf8ToSystem("参数错误");
    if (!ctx.bad_key.empty() || err == kBadParameter) return "bad_parameter";
    if (NeedsBackend(ctx.needs) && !s.initialised) return "not_initialised";
    if (ctx.needs == Needs::kFreeBackend && s.initialised) return "busy";
    if (ctx.needs == Needs::kFreeDevice && s.device_open) return "busy";
    if (NeedsDevice(ctx.needs) && !s.device_open) return "no_device";
    if (ctx.needs == Needs::kIdleDevice && s.scanning) return "scanning";
    if (ctx.failure == Failure::kFileError || ctx.input.form == InputForm::kPath)
        return "file_error";
    return "failed";
}

void SendReply(const CommandContext& ctx, int ret, JsonPtr results, const std::string& err) {
    JsonPtr reply = BuildReply(ctx, ret, std::move(results), err);
    if (!reply) return;
    JsonText text(cJSON_Print(reply.get()));
    // A null or empty print result sends nothing.
    if (text && *text) ctx.reply.SendText(text.get(), strlen(text.get()));
}

bool SendDataUrlReply(const CommandContext& ctx, const char* key, const std::string& path) {
    JsonPtr results(cJSON_CreateObject());
    // The empty string is the last member, so PrintFillingLastString can fill it with the file's
    // data URL while printing; if encoding fails, nothing is sent.
    cJSON_AddStringToObject(results.get(), key, "");
    JsonPtr reply = BuildReply(ctx, 0, std::move(results), {});
    std::string text;
    if (!reply ||
        !PrintFillingLastString(
            reply.get(), [&](std::string* out) { return files::AppendDataUrl(path, out); }, &text))
        return false;
    ctx.reply.SendText(text.data(), text.size());
    return true;
}

void SendArrayReply(const CommandContext& ctx, const char* key,
                    const std::function<void(std::string*)>& fill) {
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddArrayToObject(results.get(), key);
    JsonPtr reply = BuildReply(ctx, 0, std::move(results), {});
    std::string text;
    if (!reply || !PrintFillingLastArray(
                      reply.get(),
                      [&](std::string* out) {
                          fill(out);
                          return 0;
                      },
                      &text))
        return;
    ctx.reply.SendText(text.data(), text.size());
}

void SendReply(const CommandContext& ctx, int ret, const std::string& err) {
    SendReply(ctx, ret, nullptr, err);
}

// Events carry no ret; func comes first, then iden only when the client gave one.
JsonPtr NewEvent(const char* func, const std::optional<std::string>& iden) {
    JsonPtr event(cJSON_CreateObject());
    if (!event) return event;
    cJSON_AddStringToObject(event.get(), "func", func);
    if (iden) cJSON_AddStringToObject(event.get(), "iden", iden->c_str());
    return event;
}

}  // namespace ver_2
