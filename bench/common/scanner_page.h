// The virtual scanner driven directly, as a benchmark needs it: the page it
// really produces (A4, 300 dpi, colour) and when each page of a scan arrived.
// The driver reads SCANHOST_VSCANNER_DEVICES; without it, a device file with
// the same device is written to a temporary folder.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// The page as the driver hands it over: SANE rows, top row first.
struct ScannedPage {
    int width = 0;
    int height = 0;
    int bytes_per_line = 0;
    int format = 0;  // 1 RGB
    std::vector<uint8_t> rows;
};

// When a page event arrived: wall clock and the driver thread's CPU clock.
struct PageMark {
    double wall = 0;
    double cpu = 0;
};

// Scans `sheets` sheets on the one device the program keeps open; returns when
// each page arrived, nothing when the scan did not start. The first call
// initialises the driver.
std::vector<PageMark> ScanSheets(int sheets);

// The first page of one scan, made once per program; no rows when the driver
// could not scan.
const ScannedPage& VirtualScannerPage();

}  // namespace bench
