// The SANE event callback, decoded: what the backend reports on its own
// threads (device arrival and removal, notices, pages, the end of a scan),
// handed to a sink that a protocol manager implements. Each event is logged
// here. Threads and locks: core/THREADS.md.
#pragma once

#include <string>

#include "JzBaseImage.h"
#include "device/SaneApi.h"
#include "jzutil/ImagePtr.h"

enum class SaneNotice { kStatus, kError, kWorking };

class SaneEventSink {
  public:
    virtual ~SaneEventSink() = default;
    virtual void OnDeviceArrived(const std::string& name) = 0;
    virtual void OnDeviceRemoved(const std::string& name) = 0;
    // Texts are UTF-8 as the backend sends them; flag is the backend's.
    virtual void OnDeviceNotice(SaneNotice kind, const std::string& text, bool flag) = 0;
    // The payload is valid only during the call.
    virtual void OnPage(const sane_image& page) = 0;
    virtual void OnScanEnded(const std::string& message, bool failed) = 0;
    // A device being opened asks for authorisation: fill in user name and
    // password. Runs on the thread that opens, inside the open call. A sink
    // without a login leaves them empty, and such a device stays closed.
    virtual void OnAuthRequest(sane_auth_request& /*request*/) {}
};

// The callback to give SaneApi::Init, with a SaneEventSink* as its param.
int DeliverSaneEvent(SANE_Handle handle, int event, void* data, unsigned int* len, void* sink);

// A copy of the page as a grey (1 or 8 bits) or RGB image; null when the
// payload describes no such page.
jzutil::ImagePtr CopySanePage(const sane_image& page);
