#include "device/BlankCheck.h"

namespace ver_2 {

// The check needs the image processing library; until it is there every page
// counts as not blank, so no page is ever dropped or marked by mistake.
bool PageIsBlank(JzImage) { return false; }

}  // namespace ver_2
