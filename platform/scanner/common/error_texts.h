// Names and descriptions of the driver's result codes.
#pragma once

namespace vscanner {

// Constant texts for a driver code. Hosts also hand SANE status values (1 to
// 11) over unchanged, so those are known too; anything else gets a generic text.
const char* ErrorName(int code);
const char* ErrorDescription(int code);

}  // namespace vscanner
