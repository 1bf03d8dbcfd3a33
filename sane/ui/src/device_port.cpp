/*
 * Wraps the entry-point table and an open handle. Reads and writes go through control_option with
 * buffers sized from the option's descriptor, and the free helpers convert titles and words. The
 * port keeps only a reference to the table, so the table must outlive the port.
 */
#include "device_port.h"

#include <cmath>
#include <cstring>

namespace jzsane::ui {

std::optional<SANE_Word> device_port::word(int option) const {
    const SANE_Option_Descriptor* d = descriptor(option);
    if (!d) return std::nullopt;
    // Word arrays are read whole; the dialogs show their first word.
    std::vector<SANE_Word> value(
        std::max<size_t>(1, static_cast<size_t>(d->size) / sizeof(SANE_Word)));
    // The buffer has at least one word even for a zero size, so value[0] always exists.
    if (api_.control_option(handle_, option, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return std::nullopt;
    }
    return value[0];
}

std::optional<std::string> device_port::text(int option) const {
    const SANE_Option_Descriptor* d = descriptor(option);
    if (!d) return std::nullopt;
    // Four spare zero bytes past the descriptor size keep the text terminated even when all size
    // bytes are filled. A negative size counts as 0.
    std::vector<char> value(static_cast<size_t>(std::max(d->size, 0)) + 4, 0);
    if (api_.control_option(handle_, option, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return std::nullopt;
    }
    return std::string(value.data(), strnlen(value.data(), value.size()));
}

SANE_Status device_port::set_word(int option, SANE_Word* value, SANE_Int* info) const {
    return api_.control_option(handle_, option, SANE_ACTION_SET_VALUE, value, info);
}

SANE_Status device_port::set_text(int option, const std::string& text, SANE_Int* info) const {
    const SANE_Option_Descriptor* d = descriptor(option);
    if (!d) return SANE_STATUS_INVAL;
    std::vector<char> value(static_cast<size_t>(std::max(d->size, 0)) + 4, 0);
    // A longer text is cut so that the last byte stays zero.
    std::memcpy(value.data(), text.data(), std::min(text.size(), value.size() - 1));
    return api_.control_option(handle_, option, SANE_ACTION_SET_VALUE, value.data(), info);
}

SANE_Status device_port::press(int option, SANE_Int* info) const {
    // A null value presses a button option.
    return api_.control_option(handle_, option, SANE_ACTION_SET_VALUE, nullptr, info);
}

int device_port::find(const char* title) const {
    for (int n = 1;; ++n) {
        const SANE_Option_Descriptor* d = descriptor(n);
        // The scan stops at the first option number without a descriptor, so options after a gap
        // are never found.
        if (!d) return 0;
        if (std::strcmp(trimmed_title(*d), title) == 0) return n;
    }
}

const char* trimmed_title(const SANE_Option_Descriptor& descriptor) {
    const char* title = descriptor.title ? descriptor.title : "";
    while (*title == ' ') ++title;
    return title;
}

double word_number(SANE_Value_Type type, SANE_Word word) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

SANE_Word number_word(SANE_Value_Type type, double number) {
    // Any type other than FIXED is rounded to the nearest whole number, with halves rounded away
    // from zero (2.5 becomes 3).
    return type == SANE_TYPE_FIXED ? SANE_FIX(number) : static_cast<SANE_Word>(std::lround(number));
}

}  // namespace jzsane::ui
