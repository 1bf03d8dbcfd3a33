/*
 * Wraps one backend handle with typed reads and writes of its options. It converts values between
 * the backend's form (words, 16.16 fixed point, padded strings) and the face's form (one byte for
 * bool, float for fixed, a raw word otherwise, NUL-terminated text). Defaults come from the
 * context's store rather than from the device. value_reporter::report_unconstrained reports the
 * current value and default of an option that has no constraint.
 */
#include "option_access.h"

#include <algorithm>
#include <cstring>

#include "backend_context.h"
#include "handle_fold.h"
#include "jzsane.h"

namespace jzsane::face {

const SANE_Option_Descriptor* option_access::descriptor(int option) const {
    return sane_jzsane_get_option_descriptor(handle_, option);
}

std::optional<value_bytes> option_access::current(int option) const {
    const SANE_Option_Descriptor* desc = descriptor(option);
    if (!desc) return std::nullopt;
    // Four zero bytes beyond the larger of size and one word, so a string that fills size bytes is
    // still terminated.
    value_bytes value(static_cast<size_t>(std::max<SANE_Int>(desc->size, 4)) + 4, 0);
    if (sane_jzsane_control_option(handle_, option, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return std::nullopt;
    }
    return value;
}

std::optional<value_bytes> option_access::default_value(int option) const {
    // The context's store keeps defaults by the driver handle behind handle_.
    return ensure_context().options.get_default(driver_handle(handle_), option);
}

std::string option_access::current_text(int option) const {
    const std::optional<value_bytes> value = current(option);
    // A failed read gives an empty string, which cannot be told apart from an empty value.
    return value ? std::string(reinterpret_cast<const char*>(value->data())) : std::string();
}

int option_access::set(int option, void* sane_value) const {
    return sane_jzsane_control_option(handle_, option, SANE_ACTION_SET_VALUE, sane_value, nullptr);
}

int option_access::set_text(int option, const std::string& text) const {
    const SANE_Option_Descriptor* desc = descriptor(option);
    if (!desc) return SANE_STATUS_UNSUPPORTED;
    const size_t size = static_cast<size_t>(std::max<SANE_Int>(desc->size, 0));
    // Text longer than the option's size is cut, and the zero padding keeps the buffer terminated.
    value_bytes buffer(size + 4, 0);
    std::memcpy(buffer.data(), text.data(), std::min(size, text.size()));
    return set(option, buffer.data());
}

int option_access::set_word(int option, SANE_Word word) const { return set(option, &word); }

SANE_Word sane_word(const value_bytes& sane) {
    SANE_Word word = 0;
    // Copies at most one word; a shorter buffer leaves the rest of word zero.
    std::memcpy(&word, sane.data(), std::min(sane.size(), sizeof word));
    return word;
}

value_bytes face_from_sane(SANE_Value_Type type, const value_bytes& sane) {
    const SANE_Word word = sane_word(sane);
    switch (type) {
        case SANE_TYPE_BOOL:
            // Any word other than 1 becomes 0.
            return {static_cast<uint8_t>(word == 1 ? 1 : 0)};
        case SANE_TYPE_FIXED: {
            // The fixed word has 16 fraction bits, so 0x18000 becomes 1.5f.
            const float number = static_cast<float>(SANE_UNFIX(word));
            value_bytes out(sizeof number);
            std::memcpy(out.data(), &number, sizeof number);
            return out;
        }
        case SANE_TYPE_STRING: {
            const auto* text = reinterpret_cast<const char*>(sane.data());
            // strnlen stops at the end of the buffer, so an unterminated value is cut there and
            // then given a NUL.
            const size_t length = strnlen(text, sane.size());
            value_bytes out(sane.begin(), sane.begin() + static_cast<long>(length));
            out.push_back(0);
            return out;
        }
        default: {
            value_bytes out(sizeof word);
            std::memcpy(out.data(), &word, sizeof word);
            return out;
        }
    }
}

value_bytes sane_from_face(const SANE_Option_Descriptor& descriptor, const void* value) {
    SANE_Word word = 0;
    switch (descriptor.type) {
        case SANE_TYPE_BOOL:
            word = *static_cast<const uint8_t*>(value) ? 1 : 0;
            break;
        case SANE_TYPE_FIXED: {
            float number = 0;
            std::memcpy(&number, value, sizeof number);
            // The cast truncates toward zero: 1.5f gives 98304, and 0.99999f gives 65535.
            word = static_cast<SANE_Word>(static_cast<double>(number) * 65536.0);
            break;
        }
        case SANE_TYPE_STRING: {
            const auto* text = static_cast<const char*>(value);
            const size_t size = static_cast<size_t>(std::max<SANE_Int>(descriptor.size, 0));
            value_bytes out(size + 4, 0);
            // Copies at most size bytes, so the zero padding after them always terminates the
            // string.
            std::memcpy(out.data(), text, strnlen(text, size));
            return out;
        }
        default:
            // Int and any other type take the first word's bytes unchanged.
            std::memcpy(&word, value, sizeof word);
            break;
    }
    value_bytes out(sizeof word);
    std::memcpy(out.data(), &word, sizeof word);
    return out;
}

void value_reporter::report_unconstrained(const value_bytes& current,
                                          const std::optional<value_bytes>& def) {
    // Equal values are reported once with both flags. Otherwise the current value goes first, and
    // the default follows only if the callback accepted it.
    if (def && *def == current) {
        report(current.data(), JZSANE_VALUE_CURRENT | JZSANE_VALUE_DEFAULT);
        return;
    }
    if (report(current.data(), JZSANE_VALUE_CURRENT) && def) {
        report(def->data(), JZSANE_VALUE_DEFAULT);
    }
}

}  // namespace jzsane::face
