// A device's options as the object face reads and writes them: through the
// SANE entry points, in SANE's representation, plus the face's own value
// representation (BOOL one byte, INT int32, FIXED float, STRING text).
#pragma once

#include <sane/sane.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jzsane_face.h"

namespace jzsane::face {

using value_bytes = std::vector<uint8_t>;

class option_access {
  public:
    explicit option_access(SANE_Handle handle) : handle_(handle) {}
    SANE_Handle handle() const { return handle_; }

    const SANE_Option_Descriptor* descriptor(int option) const;
    // The current value in SANE's form (a word, or text in a buffer of the
    // descriptor's size plus 4); none when the get fails.
    std::optional<value_bytes> current(int option) const;
    std::optional<value_bytes> default_value(int option) const;
    std::string current_text(int option) const;
    // SANE statuses.
    int set(int option, void* sane_value) const;
    int set_text(int option, const std::string& text) const;
    int set_word(int option, SANE_Word word) const;

  private:
    SANE_Handle handle_;
};

// SANE's form to the face's and back (text values keep their zero).
value_bytes face_from_sane(SANE_Value_Type type, const value_bytes& sane);
value_bytes sane_from_face(const SANE_Option_Descriptor& descriptor, const void* value);
SANE_Word sane_word(const value_bytes& sane);

// Calls the host's callback until it asks to stop.
class value_reporter {
  public:
    value_reporter(jzsane_value_callback callback, void* param)
        : callback_(callback), param_(param) {}
    bool report(const void* value, int flags) {
        if (!stopped_ && !callback_(value, flags, param_)) stopped_ = true;
        return !stopped_;
    }
    // A value without constraint: current (also default when equal), then the
    // default when it differs.
    void report_unconstrained(const value_bytes& current, const std::optional<value_bytes>& def);

  private:
    jzsane_value_callback callback_;
    void* param_;
    bool stopped_ = false;
};

}  // namespace jzsane::face
