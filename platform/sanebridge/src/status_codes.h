// SANE status values as driver result codes.
#pragma once

#include <sane/sane.h>

namespace sanebridge {

// GOOD is 0; a status the contract has no code for (CANCELLED) keeps its
// SANE number, which hosts pass on unchanged.
int DriverCode(SANE_Status status);

}  // namespace sanebridge
