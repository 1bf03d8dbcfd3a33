// Every command of protocol version 2, in one table. A name appears once; the
// three names of one image tool share a handler, which replies with the name
// that was sent.
#include "v2/CommandTable.h"

#include "v2/BatchCommands.h"
#include "v2/DeviceCommands.h"
#include "v2/FileCommands.h"
#include "v2/GlobalConfigCommands.h"
#include "v2/UploadCommands.h"

namespace ver_2 {

namespace {

struct CommandEntry {
    std::string_view name;
    CommandHandler handler;
};

const CommandEntry kCommands[] = {
    {"set_global_config", HandleSetGlobalConfig},
    {"get_global_config", HandleGetGlobalConfig},
    {"load_local_image", HandleLoadLocalImage},
    {"save_local_image", HandleSaveLocalImage},
    {"delete_local_file", HandleDeleteLocalFile},
    {"clear_global_file_save_path", HandleClearGlobalFileSavePath},
    {"init_device", HandleInitDevice},
    {"deinit_device", HandleDeinitDevice},
    {"get_device_name_list", HandleGetDeviceNameList},
    {"open_device", HandleOpenDevice},
    {"close_device", HandleCloseDevice},
    {"set_device_param", HandleSetDeviceParam},
    {"get_device_param", HandleGetDeviceParam},
    {"reset_device_param", HandleResetDeviceParam},
    {"get_curr_device_name", HandleGetCurrDeviceName},
    {"start_scan", HandleStartScan},
    {"stop_scan", HandleStopScan},
    {"get_batch_id_list", HandleGetBatchIdList},
    {"open_batch", HandleOpenBatch},
    {"delete_batch", HandleDeleteBatch},
    {"new_batch", HandleNewBatch},
    {"get_curr_batch_id", HandleGetCurrBatchId},
    {"modify_batch_id", HandleModifyBatchId},
    {"upload_local_file", HandleUploadLocalFile},
    {"upload_image_base64", HandleUploadImageBase64},
};

}  // namespace

CommandHandler FindCommand(std::string_view func) {
    for (const CommandEntry& entry : kCommands)
        if (entry.name == func) return entry.handler;
    return nullptr;
}

void DispatchCommand(const uint8_t* bytes, size_t len, ReplySink& reply, ManagerV2& manager) {
    std::string text(reinterpret_cast<const char*>(bytes), len);
    size_t start = 0;
    while (start < text.size() && text[start] >= 1 && text[start] <= 32) ++start;
    JsonPtr request(cJSON_ParseWithOpts(text.c_str() + start, nullptr, false));
    if (!request) return;
    std::string func = JsonString(request.get(), "func").value_or("");
    CommandHandler handler = FindCommand(func);
    if (!handler) return;
    CommandContext ctx{reply, manager, request.get(), func, JsonString(request.get(), "iden")};
    handler(ctx);
}

}  // namespace ver_2
