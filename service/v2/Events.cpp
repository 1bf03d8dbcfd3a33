/*
 * Turns device-layer notices and scanned pages into the JSON events sent to the client, reading
 * identifiers and options from a copy of the client session. DeviceEvents maps one notice kind to
 * zero, one or two events in sending order. ScanImageEvent builds one scan_image event per page
 * and deletes the page file when the scan did not ask to keep it.
 */
#include "v2/Events.h"

#include "JzBase.h"
#include "core/util/CodePage.h"
#include "files/ResultFiles.h"
#include "v2/Command.h"

namespace ver_2 {

std::vector<JsonPtr> DeviceEvents(const ClientSession& session, DeviceEventKind kind,
                                  const std::string& text, bool flag) {
    // Every scan event carries the scan's iden, while arrival and removal carry the device iden
    // instead.
    const std::optional<std::string>& scan_iden = session.scan.iden;
    std::vector<JsonPtr> events;
    switch (kind) {
        case kDeviceArrived:
        case kDeviceRemoved: {
            JsonPtr e = NewEvent(kind == kDeviceArrived ? "device_arrive" : "device_remove",
                                 session.device_iden);
            cJSON_AddStringToObject(e.get(), "device_name", text.c_str());
            events.push_back(std::move(e));
            break;
        }
        case kScanWorking: {
            events.push_back(NewEvent("scan_begin", scan_iden));
            JsonPtr info = NewEvent("scan_info", scan_iden);
            cJSON_AddBoolToObject(info.get(), "is_error", false);
            cJSON_AddStringToObject(info.get(), "info", text.c_str());
            events.push_back(std::move(info));
            break;
        }
        case kPageNotSaved: {
            JsonPtr info = NewEvent("scan_info", scan_iden);
            cJSON_AddBoolToObject(info.get(), "is_error", true);
            cJSON_AddStringToObject(info.get(), "info", text.c_str());
            events.push_back(std::move(info));
            break;
        }
        // The info event, with flag as is_error, is pushed before scan_end, so the client sees the
        // result before it hears that the scan ended.
        case kScanFinishedEvent: {
            JsonPtr info = NewEvent("scan_info", scan_iden);
            cJSON_AddBoolToObject(info.get(), "is_error", flag);
            cJSON_AddStringToObject(info.get(), "info", text.c_str());
            events.push_back(std::move(info));
            events.push_back(NewEvent("scan_end", scan_iden));
            break;
        }
        case kStatusMessage:
        case kErrorMessage:
            break;  // the log has them; the end of the scan carries the error flag
    }
    return events;
}

JsonPtr ScanImageEvent(const ClientSession& session, const std::string& path, bool blank,
                       const ScannedPageInfo& page) {
    const ScanRequest& scan = session.scan;
    std::string url;
    // The file is encoded before the delete below, so a scan without local_save still sends the
    // page's contents.
    if (scan.get_base64) files::EncodeDataUrl(path, &url);
    JsonPtr e = NewEvent("scan_image", scan.iden);
    if (scan.blank_check) cJSON_AddBoolToObject(e.get(), "is_blank", blank);
    if (scan.local_save)
        cJSON_AddStringToObject(e.get(), "image_path", SystemToUtf8(path).c_str());
    else
        JzBase_DeleteFile(path.c_str());
    if (session.options.page_details) {
        cJSON_AddNumberToObject(e.get(), "page", page.number);
        // side 0 means the feed mode gave none, and the key is left out; any value other than 'B'
        // is reported as front.
        if (page.side)
            cJSON_AddStringToObject(e.get(), "side", page.side == 'B' ? "back" : "front");
        cJSON_AddNumberToObject(e.get(), "width", page.width);
        cJSON_AddNumberToObject(e.get(), "height", page.height);
        cJSON_AddNumberToObject(e.get(), "resolution", page.resolution);
    }
    if (scan.get_base64) cJSON_AddStringToObject(e.get(), "image_base64", url.c_str());
    return e;
}

}  // namespace ver_2
