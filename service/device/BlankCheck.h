#pragma once

#include "JzBaseImage.h"

namespace ver_2 {

// Whether a scanned page is blank, with the image library's default thresholds.
bool PageIsBlank(JzImage image);

}  // namespace ver_2
