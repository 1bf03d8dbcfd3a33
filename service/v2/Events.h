// The events protocol version 2 sends without being asked: device arrival and
// removal, scan begin/info/end and scanned pages. Built from the client
// session the manager holds; they run on the backend's threads with the
// manager lock held (core/THREADS.md), so they only build JSON.
#pragma once

#include <string>
#include <vector>

#include "core/util/Json.h"
#include "v2/ClientSession.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

// The events for one device-layer notice, in sending order; none for the
// kinds the client is not told about.
std::vector<JsonPtr> DeviceEvents(const ClientSession& session, DeviceEventKind kind,
                                  const std::string& text, bool flag);
// scan_image for a page saved at path (system code page). When the scan was
// asked for without local_save the file is deleted here, after its contents
// went into the event. The page's details follow when the client asked for them.
JsonPtr ScanImageEvent(const ClientSession& session, const std::string& path, bool blank,
                       const ScannedPageInfo& page);

}  // namespace ver_2
