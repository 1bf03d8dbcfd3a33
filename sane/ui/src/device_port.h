// A dialog's way to its device: the entry-point table and the open handle,
// with the value conversions every dialog needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jzsane_ui.h"

namespace jzsane::ui {

class device_port {
  public:
    device_port(const sane_api_table& api, SANE_Handle handle) : api_(api), handle_(handle) {}

    SANE_Handle handle() const { return handle_; }
    const SANE_Option_Descriptor* descriptor(int option) const {
        return api_.get_option_descriptor(handle_, option);
    }
    // The first word of a BOOL, INT or FIXED option; none when the get fails.
    std::optional<SANE_Word> word(int option) const;
    std::optional<std::string> text(int option) const;
    // SANE statuses; *info gets the set's info bits.
    SANE_Status set_word(int option, SANE_Word* value, SANE_Int* info) const;
    SANE_Status set_text(int option, const std::string& text, SANE_Int* info) const;
    SANE_Status press(int option, SANE_Int* info) const;
    SANE_Status io_control(unsigned int code, void* data, unsigned int* length) const {
        return api_.io_control(handle_, code, data, length);
    }
    // The first option (1, 2, ...) whose title, leading spaces skipped, is the text; 0 when none.
    int find(const char* title) const;

  private:
    const sane_api_table& api_;
    SANE_Handle handle_;
};

// An option's title with leading spaces skipped ("" without title).
const char* trimmed_title(const SANE_Option_Descriptor& descriptor);
// A FIXED or INT word as the number it means.
double word_number(SANE_Value_Type type, SANE_Word word);
SANE_Word number_word(SANE_Value_Type type, double number);

}  // namespace jzsane::ui
