// Passes the values the settings window sets to the owner's saved settings.
#pragma once

#include <string>

#include "jzsane_ui.h"

namespace jzsane::ui {

class settings_recorder {
  public:
    // Null hooks become a value-initialized copy whose null callbacks turn every method into a
    // no-op.
    explicit settings_recorder(const jzsane_ui_settings_hooks* hooks)
        : hooks_(hooks ? *hooks : jzsane_ui_settings_hooks{}) {}

    void word(int option, SANE_Word value) const {
        // A word is passed as its own bytes, sizeof(SANE_Word) of them; text() passes only the
        // string's characters, with no terminator.
        if (hooks_.record) hooks_.record(hooks_.param, option, &value, sizeof value);
    }
    void text(int option, const std::string& value) const {
        if (hooks_.record) {
            hooks_.record(hooks_.param, option, value.data(), static_cast<unsigned>(value.size()));
        }
    }
    void clear() const {
        if (hooks_.clear) hooks_.clear(hooks_.param);
    }

  private:
    jzsane_ui_settings_hooks hooks_;
};

}  // namespace jzsane::ui
