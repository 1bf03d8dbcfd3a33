// Device and scan events for the connected client. These run on the
// backend's threads with the manager lock held (core/THREADS.md).
#include <cstring>

#include "JzBase.h"
#include "core/util/CodePage.h"
#include "files/ResultFiles.h"
#include "v2/Command.h"
#include "v2/WSUser.h"

namespace ver_2 {

void WSUser::PostEvent(JsonPtr event) {
    if (!event) return;
    JsonText text(cJSON_Print(event.get()));
    if (text && *text) PostText(text.get(), strlen(text.get()));
}

void WSUser::ResetScanFields() {
    scan_iden.reset();
    blank_check = false;
    local_save = true;
    get_base64 = false;
}

void WSUser::OnDeviceEvent(DeviceEventKind kind, const std::string& text, bool flag) {
    switch (kind) {
        case kDeviceArrived:
        case kDeviceRemoved: {
            JsonPtr e =
                NewEvent(kind == kDeviceArrived ? "device_arrive" : "device_remove", device_iden);
            cJSON_AddStringToObject(e.get(), "device_name", text.c_str());
            PostEvent(std::move(e));
            break;
        }
        case kScanWorking: {
            PostEvent(NewEvent("scan_begin", scan_iden));
            JsonPtr info = NewEvent("scan_info", scan_iden);
            cJSON_AddBoolToObject(info.get(), "is_error", false);
            cJSON_AddStringToObject(info.get(), "info", text.c_str());
            PostEvent(std::move(info));
            break;
        }
        case kScanFinishedEvent: {
            JsonPtr info = NewEvent("scan_info", scan_iden);
            cJSON_AddBoolToObject(info.get(), "is_error", flag);
            cJSON_AddStringToObject(info.get(), "info", text.c_str());
            PostEvent(std::move(info));
            PostEvent(NewEvent("scan_end", scan_iden));
            break;
        }
        case kStatusMessage:
        case kErrorMessage:
            break;  // the log has them; the end of the scan carries the error flag
    }
}

void WSUser::OnScannedImage(const std::string& path, bool blank) {
    std::string url;
    if (get_base64) EncodeDataUrl(path, &url);
    JsonPtr e = NewEvent("scan_image", scan_iden);
    if (blank_check) cJSON_AddBoolToObject(e.get(), "is_blank", blank);
    if (local_save)
        cJSON_AddStringToObject(e.get(), "image_path", SystemToUtf8(path).c_str());
    else
        JzBase_DeleteFile(path.c_str());
    if (get_base64) cJSON_AddStringToObject(e.get(), "image_base64", url.c_str());
    PostEvent(std::move(e));
}

}  // namespace ver_2
