// The notice the driver receives (control code 0x10000001) when a dependent
// option changes activity: the option, its new state and the current values
// of the masters it depends on (jz_scanner_option_status_notice).
#pragma once

#include <scanner.h>

namespace jzsane {

struct dependent_option;
class ValueTable;

// Masters without a recorded value are left out. The block and its values are
// freed once the driver returns.
void send_option_status_notice(SCANNERHANDLE handle, const dependent_option& dependent,
                               const ValueTable& values);

}  // namespace jzsane
