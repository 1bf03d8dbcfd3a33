// Batch commands. Batch names pass through unconverted (UTF-8).
#include "v2/BatchCommands.h"

#include "v2/ManagerV2.h"

namespace ver_2 {

// The results object is always built, but SendReply copies its members only when ret is 0.
void HandleGetBatchIdList(CommandContext& ctx) {
    std::vector<std::string> names;
    std::string err;
    int ret = ctx.manager.GetBatchIdList(&names, &err);
    JsonPtr results(cJSON_CreateObject());
    AddStringArray(results.get(), "batch_id_list", names);
    SendReply(ctx, ret, std::move(results), err);
}

void HandleOpenBatch(CommandContext& ctx) {
    // err starts as ErrorText() so that a failure which sets no text still replies with one. The
    // list call below may overwrite it.
    std::string err = ErrorText();
    std::optional<std::string> name = JsonString(ctx.request, "batch_id");
    if (!name) {
        std::vector<std::string> names;
        ctx.manager.GetBatchIdList(&names, &err);
        // Without batch_id, the last listed batch is opened; with no batches, "" is passed to
        // OpenBatch.
        name = names.empty() ? std::string() : names.back();
    }
    SendReply(ctx, ctx.manager.OpenBatch(*name, &err), err);
}

void HandleDeleteBatch(CommandContext& ctx) {
    std::string err;
    // A missing batch_id is passed as "".
    int ret = ctx.manager.DeleteBatch(JsonString(ctx.request, "batch_id").value_or(""), &err);
    SendReply(ctx, ret, err);
}

void HandleNewBatch(CommandContext& ctx) {
    std::optional<std::string> name = JsonString(ctx.request, "batch_id");
    std::string err = ErrorText(), created;
    // A batch_id that is present but empty fails with -1 without calling the manager. A missing
    // one is passed to NewBatch as "".
    int ret = name && name->empty() ? -1 : ctx.manager.NewBatch(name.value_or(""), &created, &err);
    JsonPtr results(cJSON_CreateObject());
    // batch_id is added even when it is empty, but it reaches the reply only when ret is 0.
    cJSON_AddStringToObject(results.get(), "batch_id", created.c_str());
    SendReply(ctx, ret, std::move(results), err);
}

void HandleGetCurrBatchId(CommandContext& ctx) {
    // Without an open database there is no current batch to report, so the reply is -1.
    if (!ctx.manager.db().IsOpen()) return SendReply(ctx, -1, ErrorText());
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddStringToObject(results.get(), "batch_id", ctx.manager.current_batch().c_str());
    SendReply(ctx, 0, std::move(results), {});
}

void HandleModifyBatchId(CommandContext& ctx) {
    // Without batch_id, the current batch is renamed while the database is open, and "" is used
    // otherwise.
    std::string from = JsonString(ctx.request, "batch_id")
                           .value_or(ctx.manager.db().IsOpen() ? ctx.manager.current_batch() : "");
    std::string to = JsonString(ctx.request, "new_batch_id").value_or("");
    std::string err;
    SendReply(ctx, ctx.manager.ModifyBatchId(from, to, &err), err);
}

}  // namespace ver_2
