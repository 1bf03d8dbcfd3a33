// The legacy settings record against the open device's options, matched by
// option title.
#pragma once

#include "device/SaneApi.h"
#include "v1/LegacyParams.h"

namespace ver_1 {

// Updates the record from every option whose title the record knows; a value
// the record has no meaning for leaves its field as it was.
void ReadParamsFromDevice(const SaneDevice& dev, LegacyParams* params);
// Sets every option whose title the record knows; other options stay as they are.
void WriteParamsToDevice(const SaneDevice& dev, const LegacyParams& params);

}  // namespace ver_1
