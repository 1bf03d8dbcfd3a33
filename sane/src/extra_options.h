// Options added for plain SANE front ends (no event callback), which cannot
// know the driver's Chinese setting texts: "duplex" maps onto the scan-pages
// setting, "page-width"/"page-height" onto the paper-size setting. They are
// numbered after the driver's own options, appear once the driver option
// they map onto has been described, and count in option 0.
#pragma once

#include <sane/sane.h>

#include <string>
#include <vector>

#include "option_descriptor.h"

namespace jzsane {

inline constexpr const char* kScanPagesTitle = "扫描页面";
inline constexpr const char* kPaperSizeTitle = "纸张尺寸";

enum class ExtraKind { kDuplex, kPageWidth, kPageHeight };

struct extra_option {
    DescriptorBlock descriptor;
    int option = 0;
    const SANE_Option_Descriptor* driver_descriptor = nullptr;
    int driver_option = 0;
    std::string default_value;
    ExtraKind kind = ExtraKind::kDuplex;
};

class ExtraOptionTable {
  public:
    explicit ExtraOptionTable(int driver_count) : driver_count_(driver_count) {}

    // Adds the extras a returned driver descriptor stands for, once each.
    void offer(const SANE_Option_Descriptor* driver, int driver_option);
    const extra_option* find(int option) const;
    int size() const { return static_cast<int>(entries_.size()); }

    // The driver text for a SANE value; page sizes are remembered and matched
    // to the nearest paper.
    std::string to_driver_text(const extra_option& extra, SANE_Word value);
    // The SANE value for the driver's current text.
    SANE_Word from_driver_text(const extra_option& extra, const std::string& text);
    static SANE_Word default_word(const extra_option& extra);

  private:
    bool has(ExtraKind kind) const;
    void add(ExtraKind kind, const SANE_Option_Descriptor* driver, int driver_option);

    int driver_count_;
    unsigned width_mm_ = 210;
    unsigned height_mm_ = 297;
    std::vector<extra_option> entries_;
};

}  // namespace jzsane
