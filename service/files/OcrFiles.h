// Documents written with text recognition (searchable PDF / OFD).
#pragma once

#include <string>

#include "JzBaseImage.h"

namespace ver_2 {

// 0 when a document of the path's kind was written from the page.
int WriteOcrFile(JzImage image, const std::string& path);

}  // namespace ver_2
