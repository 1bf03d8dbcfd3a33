// One open device's settings in the driver contract's terms: each SANE option
// becomes one contract option (numbered in SANE's order, groups included),
// described by the contract's option JSON and set in the contract's value
// representation. Two options are the bridge's own: "恢复默认设置" puts back
// the values the device had when it was opened, and "纸张尺寸" sets the scan
// area to a paper size. A leading group is added when SANE's list does not
// start with one, since hosts file options under the group before them.
//
// SANE has no inactive state in the contract: every option is described, and
// setting one SANE holds inactive gets SANE's refusal. Options SANE cannot
// show (no soft detect) and array options are left out.
//
// Not locked: the session serialises calls and holds the SANE gate for them.
#pragma once

#include <sane/sane.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan_area.h"
#include "system_sane.h"

namespace sanebridge {

class DeviceOptions {
  public:
    DeviceOptions(const SaneCalls& calls, SANE_Handle handle);

    // The contract's count: options plus option 0.
    int Count() const { return static_cast<int>(entries_.size()) + 1; }
    bool Json(int n, std::string& out) const;
    // 0, 261 (value adjusted and written back), 262 (other options changed)
    // or the refusal's driver code.
    int Set(int n, void* value, unsigned int len);
    // Whether the chosen source is a document feeder.
    bool FeederSelected() const;

  private:
    enum class Kind { LeadGroup, Restore, Paper, Sane };
    struct Entry {
        Kind kind;
        int index = 0;                 // SANE option number
        std::vector<uint8_t> initial;  // SANE's value at open
    };

    void Refresh();
    std::string Describe(const Entry& entry) const;
    bool Read(int index, const SANE_Option_Descriptor& d, std::vector<uint8_t>& raw) const;
    int SetSane(const Entry& entry, void* value, unsigned int len);
    int RestoreInitialValues();
    int SetPaper(void* value, unsigned int len);

    const SaneCalls& calls_;
    const SANE_Handle handle_;
    std::vector<Entry> entries_;
    std::vector<std::string> json_;
    ScanArea area_;
};

}  // namespace sanebridge
