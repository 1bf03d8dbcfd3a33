/*
 * Translates the backend's raw event callback into calls on a SaneEventSink, and copies delivered
 * pages into library images. DeliverSaneEvent treats param as the sink given to Init, decodes data
 * according to the event number, logs the event, then calls the sink. CopySanePage can be called
 * from OnPage while the payload is still valid.
 */
#include "device/SaneEvents.h"

#include "JzBase.h"
#include "core/util/CodePage.h"

int DeliverSaneEvent(SANE_Handle, int event, void* data, unsigned int* len, void* param) {
    auto* sink = static_cast<SaneEventSink*>(param);
    // A null payload reads as empty text; flag is true only when len is given and points to a
    // non-zero value.
    auto text = [data] { return std::string(data ? static_cast<const char*>(data) : ""); };
    auto flag = [len] { return len && *len != 0; };
    // Only errors pass the flag on; status and working notices always report false.
    auto notice = [&](SaneNotice kind, const char* name, bool with_flag) {
        JzBase_WriteInfo(8, "%s, msg=%s", name, Utf8ToSystem(text()).c_str());
        sink->OnDeviceNotice(kind, text(), with_flag && flag());
    };
    switch (event) {
        case SANE_EVENT_DEVICE_ARRIVED:
        case SANE_EVENT_DEVICE_LEFT: {
            const auto* device = static_cast<const SANE_Device*>(data);
            std::string name = device && device->name ? device->name : "";
            bool arrived = event == SANE_EVENT_DEVICE_ARRIVED;
            JzBase_WriteInfo(8, "%s, name=%s",
                             arrived ? "SANE_EVENT_DEVICE_ARRIVED" : "SANE_EVENT_DEVICE_LEFT",
                             Utf8ToSystem(name).c_str());
            if (arrived)
                sink->OnDeviceArrived(name);
            else
                sink->OnDeviceRemoved(name);
            break;
        }
        case SANE_EVENT_NEED_AUTH:
            // An auth request without a payload is dropped, so the sink never sees a null request.
            if (data) sink->OnAuthRequest(*static_cast<sane_auth_request*>(data));
            break;
        case SANE_EVENT_STATUS:
            notice(SaneNotice::kStatus, "SANE_EVENT_STATUS", false);
            break;
        case SANE_EVENT_ERROR:
            notice(SaneNotice::kError, "SANE_EVENT_ERROR", true);
            break;
        case SANE_EVENT_WORKING:
            notice(SaneNotice::kWorking, "SANE_EVENT_WORKING", false);
            break;
        case SANE_EVENT_IMAGE_OK: {
            JzBase_WriteInfo(8, "SANE_EVENT_IMAGE_OK");
            const auto* page = static_cast<const sane_image*>(data);
            // A page without pixel data is not delivered.
            if (page && page->data) sink->OnPage(*page);
            break;
        }
        case SANE_EVENT_SCAN_FINISHED:
            JzBase_WriteInfo(8, "SANE_EVENT_SCAN_FINISHED, msg=%s", Utf8ToSystem(text()).c_str());
            sink->OnScanEnded(text(), flag());
            break;
        default:
            break;
    }
    return 0;
}

jzutil::ImagePtr CopySanePage(const sane_image& page) {
    const SANE_Parameters& h = page.header;
    // Only RGB, 1-bit grey and 8-bit grey map to an image type; any other format or depth, such as
    // 16-bit grey, passes type 0 to the library.
    uint32_t type = h.format == SANE_FRAME_RGB                    ? JZ_IMAGE_RGB
                    : h.format == SANE_FRAME_GRAY && h.depth == 1 ? JZ_IMAGE_BW
                    : h.format == SANE_FRAME_GRAY && h.depth == 8 ? JZ_IMAGE_GRAY
                                                                  : 0;
    JzImageInfo info{static_cast<uint32_t>(h.pixels_per_line), static_cast<uint32_t>(h.lines), type,
                     static_cast<uint32_t>(h.bytes_per_line), 1};
    JzImage image = nullptr;
    if (JzBase_CreateImageFromData(page.data, &info, nullptr, 0, 1, &image) != 0) return nullptr;
    return jzutil::ImagePtr(image);
}
