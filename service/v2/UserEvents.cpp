// Device and scan events for the connected client. These run on the
// backend's threads with the manager lock held (core/THREADS.md).
#include <cstring>

#include "JzBase.h"
#include "core/util/CodePage.h"
#include "files/ResultFiles.h"
#include "v2/Command.h"
#include "v2/WSUser.h"

namespace ver_2 {

// A null event, or a print that yields no text, is dropped without a message.
void WSUser::PostEvent(JsonPtr event) {
    if (!event) return;
    JsonText text(cJSON_Print(event.get()));
    if (text && *text) PostText(text.get(), strlen(text.get()));
}

void WSUser::OnDeviceEvent(const ClientSession& session, DeviceEventKind kind,
                           const std::string& text, bool flag) {
    // Scan events carry the scan's identifier, which may be absent; device events carry
    // session.device_iden instead.
    const std::optional<std::string>& scan_iden = session.scan.iden;
    switch (kind) {
        case kDeviceArrived:
        case kDeviceRemoved: {
            JsonPtr e = NewEvent(kind == kDeviceArrived ? "device_arrive" : "device_remove",
                                 session.device_iden);
            cJSON_AddStringToObject(e.get(), "device_name", text.c_str());
            PostEvent(std::move(e));
            break;
        }
        // A working scan yields two events in this order: scan_begin, then scan_info with is_error
        // false and the text.
        case kScanWorking: {
            PostEvent(NewEvent("scan_begin", scan_iden));
            JsonPtr info = NewEvent("scan_info", scan_iden);
            cJSON_AddBoolToObject(info.get(), "is_error", false);
            cJSON_AddStringToObject(info.get(), "info", text.c_str());
            PostEvent(std::move(info));
            break;
        }
        // scan_info with the error flag goes out before scan_end, so the client has the result
        // before the scan closes.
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

void WSUser::OnScannedImage(const ClientSession& session, const std::string& path, bool blank) {
    const ScanRequest& scan = session.scan;
    std::string url;
    // The data URL is encoded before the file may be deleted below, so image_base64 still works
    // without local_save.
    if (scan.get_base64) EncodeDataUrl(path, &url);
    JsonPtr e = NewEvent("scan_image", scan.iden);
    if (scan.blank_check) cJSON_AddBoolToObject(e.get(), "is_blank", blank);
    // Without local_save, the scanned file is deleted and no path is reported.
    if (scan.local_save)
        cJSON_AddStringToObject(e.get(), "image_path", SystemToUtf8(path).c_str());
    else
        JzBase_DeleteFile(path.c_str());
    if (scan.get_base64) cJSON_AddStringToObject(e.get(), "image_base64", url.c_str());
    PostEvent(std::move(e));
}

}  // namespace ver_2
