// Translation between driver result codes and SANE status values.
#pragma once

#include <sane/sane.h>

namespace jzsane {

// Statuses travel as int inside the backend: driver codes the table does not
// know reach the host unchanged, and those are no SANE_Status enumerators.
int status_from_driver(int code);
int driver_code_from_status(int status);

// Only the exported boundary turns a status into SANE_Status, for its return.
inline SANE_Status as_sane_status(int status) { return static_cast<SANE_Status>(status); }

}  // namespace jzsane
