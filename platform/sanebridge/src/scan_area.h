// The paper-size choice over SANE's scan area (tl-x, tl-y, br-x, br-y in
// millimetres): a paper puts the area's top-left corner at the origin and its
// size at the paper's, "最大扫描尺寸" takes the whole area, and "自定义"
// leaves the corners as they are set one by one.
#pragma once

#include <sane/sane.h>

#include <string>
#include <vector>

namespace sanebridge {

inline constexpr const char* kPaperTitle = "纸张尺寸";
inline constexpr const char* kMaxArea = "最大扫描尺寸";
inline constexpr const char* kCustomArea = "自定义";

struct ScanCorner {
    int index = 0;  // SANE option number; 0 when the device lacks it
    double min = 0;
    double max = 0;
};

class ScanArea {
  public:
    // Learns the corners from a descriptor; call it for every SANE option.
    void Offer(int index, const SANE_Option_Descriptor& d);
    // True when all four corners are ranged millimetre options.
    bool Present() const;
    // Choices that fit the area, the whole area first and "自定义" last.
    std::vector<std::string> Choices() const;
    // The choice that the corners (left, top, right, bottom) show.
    std::string Current(double left, double top, double right, double bottom) const;
    // The corners a choice sets; false for "自定义" and unknown names.
    bool Corners(const std::string& choice, double corners[4]) const;

    const ScanCorner& Corner(int i) const { return corners_[i]; }

  private:
    ScanCorner corners_[4];  // tl-x, tl-y, br-x, br-y
};

}  // namespace sanebridge
