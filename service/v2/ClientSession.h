// What the manager remembers of the connected client between commands: the
// idens its events carry and the options of the scan it asked for. One record,
// owned by the manager (under its lock, since the backend's threads read it
// when they build events).
#pragma once

#include <optional>
#include <string>

namespace ver_2 {

// Set by start_scan; scan events carry the iden and follow the options.
struct ScanRequest {
    std::optional<std::string> iden;
    bool blank_check = false;
    bool local_save = true;
    bool get_base64 = false;
};

// Additions a client switches on for its connection with set_client_options;
// a client that never sends it sees the replies and events unchanged.
struct ClientOptions {
    bool error_reason = false;  // failures name their reason beside err_info
    bool page_details = false;  // scan_image tells the page's number, side and size
};

struct ClientSession {
    std::optional<std::string> device_iden;  // set by init_device
    ScanRequest scan;
    ClientOptions options;
};

}  // namespace ver_2
