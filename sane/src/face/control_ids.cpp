// The device controls behind the control ids: values read and written with
// driver control codes, 4 bytes unless the control says otherwise.
#include <scanner.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bitmap_layout.h"
#include "device_options.h"
#include "jzsane.h"
#include "status_map.h"

namespace jzsane::face {
namespace {

// Decides how a control's value is listed and how a host's value is written.
enum class control_value { power_off, format, text, flag, level };

struct control_codes {
    unsigned int read;
    unsigned int write;  // 0: read only
    control_value kind;
};

// Indexed by control_slot, so entries must follow that enum's order. A write code of 0 marks a
// control as read only.
constexpr control_codes kControls[kControlCount] = {
    {JZ_SCANNER_CONTROL_GET_POWER_OFF_TIME, JZ_SCANNER_CONTROL_SET_POWER_OFF_TIME,
     control_value::power_off},
    {JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT, JZ_SCANNER_CONTROL_SET_IMAGE_FORMAT,
     control_value::format},
    {JZ_SCANNER_CONTROL_GET_SERIAL_NUMBER, 0, control_value::text},
    {JZ_SCANNER_CONTROL_GET_PAPER_TRIGGER, JZ_SCANNER_CONTROL_SET_PAPER_TRIGGER,
     control_value::flag},
    {JZ_SCANNER_CONTROL_GET_QUIET_MODE, JZ_SCANNER_CONTROL_SET_QUIET_MODE, control_value::flag},
    {JZ_SCANNER_CONTROL_GET_ROLLER_COUNT, 0, control_value::text},
    {JZ_SCANNER_CONTROL_GET_SLEEP_LEVEL, JZ_SCANNER_CONTROL_SET_SLEEP_LEVEL, control_value::level},
    {JZ_SCANNER_CONTROL_GET_FIRMWARE_VERSION, 0, control_value::text},
    {JZ_SCANNER_CONTROL_GET_DRIVER_VERSION, 0, control_value::text},
};

// Sleep levels run from 0 to 7, with 4 reported as the default.
constexpr int32_t kDefaultSleepLevel = 4;
constexpr int32_t kMaxSleepLevel = 7;

std::optional<int32_t> read_word(SANE_Handle handle, unsigned int code) {
    // The image format is read as a whole block, and only its format word is returned.
    if (code == JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT) {
        image_format_block block;
        unsigned int length = sizeof block;
        if (sane_jzsane_io_control(handle, code, &block, &length) != SANE_STATUS_GOOD) {
            return std::nullopt;
        }
        return block.format;
    }
    int32_t value = 0;
    unsigned int length = sizeof value;
    if (sane_jzsane_io_control(handle, code, &value, &length) != SANE_STATUS_GOOD) {
        return std::nullopt;
    }
    return value;
}

// First the length (answered as NO_MEM), then the text in a zeroed buffer.
std::optional<std::string> read_text(SANE_Handle handle, unsigned int code) {
    unsigned int length = 0;
    // A probe with no buffer must answer NO_MEM with the needed length. Any other status, GOOD
    // included, means the control gives no text.
    if (sane_jzsane_io_control(handle, code, nullptr, &length) != SANE_STATUS_NO_MEM) {
        return std::nullopt;
    }
    // Four extra zeroed bytes keep a terminator even when the driver fills the whole length. The
    // string stops at the first NUL.
    std::vector<char> text(length + 4, 0);
    if (sane_jzsane_io_control(handle, code, text.data(), &length) != SANE_STATUS_GOOD) {
        return std::nullopt;
    }
    return std::string(text.data());
}

int write_word(SANE_Handle handle, unsigned int code, int32_t value) {
    unsigned int length = sizeof value;
    return driver_code_from_status(sane_jzsane_io_control(handle, code, &value, &length));
}

}  // namespace

bool enumerate_control(control_slot control, SANE_Handle handle, value_reporter& reporter) {
    const control_codes& codes = kControls[control];
    // Text controls report their current text alone, with no alternatives.
    if (codes.kind == control_value::text) {
        const std::optional<std::string> text = read_text(handle, codes.read);
        if (!text) return false;
        reporter.report(text->c_str(), JZSANE_VALUE_CURRENT);
        return true;
    }
    const std::optional<int32_t> current = read_word(handle, codes.read);
    // If the read fails, nothing is reported and the control counts as unavailable.
    if (!current) return false;
    switch (codes.kind) {
        case control_value::power_off:
            for (int32_t i = 0; i <= 5; ++i) {
                const int32_t value = i == 5 ? 5 : 0;
                const int flags = (i == *current ? JZSANE_VALUE_CURRENT : 0) |
                                  (i == 0 ? JZSANE_VALUE_DEFAULT : 0);
                if (!reporter.report(&value, flags)) break;
            }
            return true;
        case control_value::format:
            // Listed as bitmap, 0, then 4, with bitmap marked as the default.
            for (const int32_t format : {kFormatBitmap, 0, 4}) {
                const int flags = (format == *current ? JZSANE_VALUE_CURRENT : 0) |
                                  (format == kFormatBitmap ? JZSANE_VALUE_DEFAULT : 0);
                if (!reporter.report(&format, flags)) break;
            }
            return true;
        case control_value::flag: {
            // Reported as one byte, 0 or 1, with the current flag only.
            const uint8_t on = *current != 0;
            reporter.report(&on, JZSANE_VALUE_CURRENT);
            return true;
        }
        default:
            // Each level from 0 to 7 is listed, carrying MIN at 0, MAX at 7 and DEFAULT at 4. With
            // current 2, the third value carries CURRENT.
            for (int32_t level = 0; level <= kMaxSleepLevel; ++level) {
                const int flags = (level == *current ? JZSANE_VALUE_CURRENT : 0) |
                                  (level == kDefaultSleepLevel ? JZSANE_VALUE_DEFAULT : 0) |
                                  (level == 0 ? JZSANE_VALUE_MIN : 0) |
                                  (level == kMaxSleepLevel ? JZSANE_VALUE_MAX : 0);
                if (!reporter.report(&level, flags)) break;
            }
            return true;
    }
}

int set_control(control_slot control, SANE_Handle handle, void* value) {
    const control_codes& codes = kControls[control];
    // Read-only controls are rejected before the host's value is read.
    if (codes.write == 0) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    int32_t word = 0;
    switch (codes.kind) {
        case control_value::format: {
            // The host's value is passed on as a whole image_format_block, so it must point to
            // four 32-bit words.
            unsigned int length = sizeof(image_format_block);
            return driver_code_from_status(
                sane_jzsane_io_control(handle, codes.write, value, &length));
        }
        case control_value::flag:
            // One byte from the host becomes the word 0 or 1.
            word = *static_cast<const uint8_t*>(value) != 0;
            break;
        default:
            std::memcpy(&word, value, sizeof word);
            // Any power-off value other than 5 is written as 0; for example, 3 becomes 0.
            if (codes.kind == control_value::power_off && word != 5) word = 0;
            break;
    }
    return write_word(handle, codes.write, word);
}

}  // namespace jzsane::face
