// Translation between driver result codes and SANE status values.
#pragma once

#include <sane/sane.h>

namespace jzsane {

// Codes the table does not know pass through unchanged.
SANE_Status status_from_driver(int code);
int driver_code_from_status(int status);

}  // namespace jzsane
