#pragma once

#include "JzBaseImage.h"

namespace device {

// Whether a scanned page is blank, with the image library's default thresholds.
bool PageIsBlank(JzImage image);

}  // namespace device
