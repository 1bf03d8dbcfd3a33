// Device, device parameter and scan commands. Device names and parameter
// titles are UTF-8 as the backend gives them and are never converted.
#include "v2/DeviceCommands.h"

#include "v2/ManagerV2.h"

namespace ver_2 {

void HandleInitDevice(CommandContext& ctx) {
    ManagerV2& m = ctx.manager;
    // The iden is stored only before the first successful init, so a repeat init_device keeps the
    // earlier one. Any failure clears it, even on a repeat call.
    if (!m.initialised()) m.SetDeviceIden(ctx.iden);
    std::string err;
    int ret = m.InitDevice(&err);
    if (ret != 0) m.SetDeviceIden(std::nullopt);
    SendReply(ctx, ret, err);
}

void HandleDeinitDevice(CommandContext& ctx) {
    std::string err;
    int ret = ctx.manager.DeinitDevice(&err);
    // The iden is cleared whether or not deinit succeeded.
    ctx.manager.SetDeviceIden(std::nullopt);
    SendReply(ctx, ret, err);
}

void HandleGetDeviceNameList(CommandContext& ctx) {
    std::vector<std::string> names;
    std::string err;
    // The list goes out only when ret is 0.
    int ret = ctx.manager.GetDeviceNameList(&names, &err);
    JsonPtr results(cJSON_CreateObject());
    AddStringArray(results.get(), "device_name_list", names);
    SendReply(ctx, ret, std::move(results), err);
}

void HandleOpenDevice(CommandContext& ctx) {
    std::optional<std::string> name = JsonString(ctx.request, "device_name");
    if (!name) {
        std::vector<std::string> names;
        std::string ignored;
        // A failed list leaves names empty, and its error text is ignored, so the reply reports
        // OpenDevice's own error.
        ctx.manager.GetDeviceNameList(&names, &ignored);
        // Without device_name, the first listed device is opened; with none listed, "" is passed
        // to OpenDevice.
        name = names.empty() ? std::string() : names.front();
    }
    // Used only by a device that asks for authorisation.
    const DeviceLogin login{JsonString(ctx.request, "user_name").value_or(""),
                            JsonString(ctx.request, "password").value_or("")};
    std::string err;
    SendReply(ctx, ctx.manager.OpenDevice(*name, login, &err), err);
}

void HandleCloseDevice(CommandContext& ctx) {
    std::string err;
    SendReply(ctx, ctx.manager.CloseDevice(&err), err);
}

void HandleGetCurrDeviceName(CommandContext& ctx) {
    // Without an open device there is no name to report, so the reply is -1.
    if (!ctx.manager.device_open()) return SendReply(ctx, -1, ErrorText());
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddStringToObject(results.get(), "device_name", ctx.manager.device_name().c_str());
    SendReply(ctx, 0, std::move(results), {});
}

void HandleGetDeviceParam(CommandContext& ctx) {
    // The groups are read first, but the reply is -1 both when no device is open and when the
    // device has no parameter groups.
    const auto& groups = ctx.manager.device_params();
    if (!ctx.manager.device_open() || groups.empty()) return SendReply(ctx, -1, ErrorText());
    JsonPtr results(cJSON_CreateObject());
    cJSON_AddItemToObject(results.get(), "device_param", DeviceParamsToJson(groups));
    SendReply(ctx, 0, std::move(results), {});
}

void HandleSetDeviceParam(CommandContext& ctx) {
    std::string err;
    // The whole request object is handed to DeviceParamsFromJson, which reads the parameters from
    // it.
    int ret = ctx.manager.SetDeviceParams(DeviceParamsFromJson(ctx.request), &err);
    SendReply(ctx, ret, err);
}

void HandleResetDeviceParam(CommandContext& ctx) {
    std::string err;
    SendReply(ctx, ctx.manager.ResetDeviceParams(&err), err);
}

void HandleStartScan(CommandContext& ctx) {
    ManagerV2& m = ctx.manager;
    ScanRequest request;
    request.iden = ctx.iden;
    request.blank_check = JsonBool(ctx.request, "blank_check").value_or(false);
    // Unlike the other two flags, local_save defaults to true when the key is missing or not a
    // bool.
    request.local_save = JsonBool(ctx.request, "local_save").value_or(true);
    request.get_base64 = JsonBool(ctx.request, "get_base64").value_or(false);
    // The events of a scan that starts carry this request, so it is in place first.
    if (!m.scanning()) m.SetScanRequest(request);
    std::string err;
    // get_base64 is not passed to StartScan; it reaches the scan only through the stored request.
    int ret = m.StartScan(request.blank_check, request.local_save, &err);
    // On failure, the stored request goes back to its defaults.
    if (ret != 0) m.ResetScanRequest();
    SendReply(ctx, ret, err);
}

void HandleStopScan(CommandContext& ctx) {
    std::string err;
    int ret = ctx.manager.StopScan(&err);
    // The stored request is reset whatever StopScan returned, so later events no longer carry the
    // scan's iden.
    ctx.manager.ResetScanRequest();
    SendReply(ctx, ret, err);
}

}  // namespace ver_2
