// The option side of a scanner object: the slot binding made at open, value
// enumeration and setting for plain options, code views and device controls,
// and the settings store. Used from the host's thread; only the resolution is
// also read by the event thread.
#pragma once

#include <atomic>

#include "option_access.h"
#include "option_binding.h"
#include "settings_store.h"

namespace jzsane::face {

class device_options {
  public:
    // Binds the slots of the open device (handle null: nothing bound).
    explicit device_options(SANE_Handle handle);

    int titled_id(titled_slot slot) const;
    int extra_id(extra_slot slot) const { return binding_.extra[slot]; }
    int control_id(control_slot slot) const { return binding_.controls[slot]; }

    bool info(int id, int* type, int* constraint, int* size) const;
    bool enumerate(int id, jzsane_value_callback callback, void* param);
    // A driver code.
    int set(int id, void* value);

    settings_store& settings() { return settings_; }
    const option_access& access() const { return access_; }
    // Follows every read and set of the resolution option.
    int resolution() const { return resolution_.load(); }

  private:
    bool enumerate_plain(int option, value_reporter& reporter);
    int set_plain(int option, void* value);
    void follow_resolution(int option, const SANE_Option_Descriptor& descriptor, SANE_Word word);

    option_access access_;
    settings_store settings_;
    option_binding binding_;
    std::atomic<int> resolution_{200};
};

// The code views (extra ids) and the device controls, each in its own
// representation; results are driver codes, enumerations false on failure.
bool enumerate_code_view(extra_slot view, const option_access& options,
                         const option_binding& binding, value_reporter& reporter);
int set_code_view(extra_slot view, const option_access& options, const option_binding& binding,
                  void* value);
bool enumerate_control(control_slot control, SANE_Handle handle, value_reporter& reporter);
int set_control(control_slot control, SANE_Handle handle, void* value);

}  // namespace jzsane::face
