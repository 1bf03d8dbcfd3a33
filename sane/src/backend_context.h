// The process-wide backend context: created by the first entry point that
// needs it (the host makes its first call from one thread), destroyed by
// sane_jzsane_exit. Its tables are used from the host's calling thread only.
#pragma once

#include <string>

#include "device_list.h"
#include "open_device_table.h"
#include "option_model.h"

namespace jzsane {

inline constexpr unsigned kVersionMajor = 1;
inline constexpr unsigned kVersionMinor = 0;
inline constexpr unsigned kVersionBuild = 22218;

struct BackendContext {
    std::string version_text;  // kept alive for the driver, which got a pointer to it
    OpenDeviceTable devices;
    OptionModel options;
};

BackendContext* current_context();
// Creates the context and brings the driver library up on first use.
BackendContext& ensure_context();
// Closes what is still open, shuts the driver library down and frees the
// option model.
void destroy_context();

// The device list of the last enumeration; it outlives the context.
DeviceListBlock& last_device_list();

}  // namespace jzsane
