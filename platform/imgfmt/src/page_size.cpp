/*
 * Turns an image's pixel size into page units through its resolution, e.g. 2480 px at 300 dpi, 72
 * per inch, gives 595.2.
 */
#include "page_writer.h"

namespace jzimgfmt {

void PageSize(JzImage image, double units_per_inch, double& width, double& height) {
    JzImageInfo info = InfoOf(image);
    // Both start at the default dpi, so they hold a value if the lookup does not set them.
    uint32_t xdpi = JZ_IMAGE_DEFAULT_DPI, ydpi = JZ_IMAGE_DEFAULT_DPI;
    JzBase_GetImageResolution(image, &xdpi, &ydpi);
    width = info.width * units_per_inch / xdpi;
    height = info.height * units_per_inch / ydpi;
}

}  // namespace jzimgfmt
