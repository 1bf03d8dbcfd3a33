// Turns sheets into delivered images: places each side on the scan window
// chosen by the paper, area, resolution and direction settings, then applies
// tone, blank skipping, folding, splitting and the colour mode.
#pragma once

#include <vector>

#include "page_source.h"
#include "raster.h"
#include "scan_settings.h"

namespace vscanner {

// Pixel size of a window of `mm` at `dpi`.
int MmToPixels(double mm, int dpi);
// Pixel size of the image a side gives, without composing it.
void OutputSize(const SidePage& page, const ScanSettings& settings, bool back, int& width,
                int& height);
// The side as the scanner sees it, before tone and colour mode.
Raster ComposeSide(const SidePage& page, const ScanSettings& settings, bool back);
// The images sheet `sheet` (1-based in this scan) yields, in delivery order.
std::vector<ScanImage> ScanSheet(PageSource& source, int sheet, const ScanSettings& settings,
                                 const ToneTables& tones);

}  // namespace vscanner
