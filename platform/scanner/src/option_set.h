// The live settings of one open device: JSON descriptions for the host and
// the value exchange with its result codes (0, 259, 261, 262 or a refusal).
// Not locked: the session that owns it serialises access.
#pragma once

#include <string>
#include <vector>

#include "device_config.h"
#include "option_catalog.h"
#include "scan_settings.h"

namespace vscanner {

class OptionSet {
  public:
    explicit OptionSet(const DeviceConfig& device);

    // Options plus option 0, the count itself.
    int Count() const { return static_cast<int>(defs_.size()) + 1; }
    // The JSON text of option n (1..Count()-1); false for other numbers.
    bool Json(int n, std::string& out) const;
    // Sets option n from the host's representation: bool one byte, int an
    // int32, float a double, string text of up to `len` bytes, button none.
    // An adjusted int is written back into `value`.
    int Set(int n, void* value, unsigned int len);
    ScanSettings Settings() const;
    // Option number of a name or title; 0 when unknown.
    int Find(const std::string& name_or_title) const;
    const OptionValue& Value(int n) const { return values_[n - 1]; }

  private:
    int SetValue(int index, OptionValue value);
    int RestoreDefaults();
    int Index(const char* name) const;
    std::string ConditionText(const OptionCondition& condition) const;
    bool Assign(int index, const OptionValue& value);
    int ApplyDependents(int index, const OptionValue& old_value);

    const std::vector<OptionDef>& defs_;
    std::vector<OptionValue> defaults_;
    std::vector<OptionValue> values_;
    std::vector<bool> locked_;
};

}  // namespace vscanner
