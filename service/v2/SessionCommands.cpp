#include "v2/SessionCommands.h"

#include "core/util/CodePage.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

void HandleSetClientOptions(CommandContext& ctx) {
    ClientOptions options = ctx.manager.session().options;
    struct Member {
        const char* key;
        bool* value;
    };
    const Member members[] = {{"error_reason", &options.error_reason},
                              {"page_details", &options.page_details}};
    for (const Member& m : members) {
        // A new command: a member of the wrong type is refused, not ignored,
        // so that a client learns at once that its option did not take.
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(ctx.request, m.key);
        if (!item) continue;
        if (!cJSON_IsBool(item)) {
            ctx.bad_key = m.key;
            return SendReply(ctx, -1, Utf8ToSystem("参数错误"));
        }
        *m.value = cJSON_IsTrue(item);
    }
    ctx.manager.SetClientOptions(options);
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddBoolToObject(results.get(), "error_reason", options.error_reason);
    cJSON_AddBoolToObject(results.get(), "page_details", options.page_details);
    SendReply(ctx, 0, std::move(results), {});
}

}  // namespace ver_2
