#include "device/BlankCheck.h"

#include "JzImgProc.h"

namespace device {

// A page the check cannot judge counts as not blank, so it is never marked
// by mistake.
bool PageIsBlank(JzImage image) {
    int blank = 0;
    return JzImgProc_ImageBlankCheck(image, nullptr, &blank) == 0 && blank != 0;
}

}  // namespace device
