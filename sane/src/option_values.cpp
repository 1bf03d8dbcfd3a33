// Getting and setting option values: SANE's representation on the host side,
// the driver's on the other (bool one byte, float a double, the rest as SANE
// has it).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "json_ptr.h"
#include "log.h"
#include "option_json_reader.h"
#include "option_model.h"
#include "standard_values.h"

namespace jzsane {
namespace {

// The host buffer must hold at least one SANE_Word.
SANE_Word& word_at(void* value) { return *static_cast<SANE_Word*>(value); }

// Output longer than 511 characters is cut off by snprintf.
std::string format_text(const char* format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string int_text(SANE_Word value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// How a value shows in the set log.
std::string value_text(SANE_Value_Type type, const void* value) {
    // BUTTON and GROUP never read value, so a null value is allowed for them. STRING needs a
    // terminated text.
    switch (type) {
        case SANE_TYPE_BOOL:
            return *static_cast<const SANE_Word*>(value) ? "true" : "false";
        case SANE_TYPE_INT:
            return int_text(*static_cast<const SANE_Word*>(value));
        case SANE_TYPE_FIXED:
            return format_text("%f", SANE_UNFIX(*static_cast<const SANE_Word*>(value)));
        case SANE_TYPE_STRING:
            return static_cast<const char*>(value);
        case SANE_TYPE_BUTTON:
            return "Button";
        case SANE_TYPE_GROUP:
            return "Group";
        default:
            return "unknown";
    }
}

// The applied value is shown separately only when the driver changed what was asked for.
void log_set(int option, const char* title, const std::string& requested,
             const std::string& applied) {
    if (requested == applied) {
        log_printf(kLogCall, "-->Set option(%d - %s) value: %s\n", option, title, applied.c_str());
    } else {
        log_printf(kLogCall, "-->Set option(%d - %s) value: %s(Applied: %s)\n", option, title,
                   requested.c_str(), applied.c_str());
    }
}

SaneValue word_value(SANE_Word word) {
    SaneValue out(sizeof word);
    std::memcpy(out.data(), &word, sizeof word);
    return out;
}

// Copies text with its terminator into a host buffer of `size` bytes (no
// bound when the size is unknown).
void copy_text_out(const std::string& text, void* value, SANE_Int size) {
    // Example: with a size of 8, "Lineart" (7 characters) fits whole, while "Grayscale" becomes
    // "Graysca" plus the terminator. A size of zero or less copies the full text, so the host
    // buffer must be large enough.
    size_t length = text.size();
    if (size > 0) length = std::min(length, static_cast<size_t>(size) - 1);
    std::memcpy(value, text.data(), length);
    static_cast<char*>(value)[length] = '\0';
}

// Sends a value to the driver in its representation and writes what the
// driver made of it back into the host's value.
int set_driver_value(SCANNERHANDLE handle, int option, const SANE_Option_Descriptor& d,
                     void* value) {
    // A declared size of zero or less is passed to the driver as 0.
    const unsigned int size = d.size > 0 ? static_cast<unsigned int>(d.size) : 0;
    switch (d.type) {
        case SANE_TYPE_BOOL: {
            // The driver may rewrite the byte; the host's word gets back exactly 0 or 1.
            unsigned char flag = word_at(value) ? 1 : 0;
            const int code = jz_scanner_set_parameter(handle, option, &flag, 1);
            word_at(value) = flag ? 1 : 0;
            return code;
        }
        case SANE_TYPE_FIXED: {
            // Whatever double the driver leaves is turned back into SANE_Fixed, so a rounded value
            // reaches the host.
            double number = SANE_UNFIX(word_at(value));
            const int code = jz_scanner_set_parameter(handle, option, &number, sizeof number);
            word_at(value) = fixed_from_double(number);
            return code;
        }
        case SANE_TYPE_STRING: {
            // The host's text may be shorter than the declared size; the
            // driver gets a buffer it may read and adjust in full.
            const char* requested = static_cast<const char*>(value);
            // Example: a declared size of 32 and the request "Color" give a 36-byte zeroed buffer.
            // The driver is told the declared size, not the buffer length.
            std::vector<char> buffer(std::max<size_t>(size, std::strlen(requested) + 1) + 4, '\0');
            std::memcpy(buffer.data(), requested, std::strlen(requested));
            const int code = jz_scanner_set_parameter(handle, option, buffer.data(), size);
            // The host's buffer is rewritten only when the driver changed the text, and then no
            // further than d.size.
            if (std::strcmp(buffer.data(), requested) != 0)
                copy_text_out(buffer.data(), value, d.size);
            return code;
        }
        case SANE_TYPE_BUTTON:
            return jz_scanner_set_parameter(handle, option, nullptr, size);
        default:
            // Words such as int values are passed in place, so the driver writes any adjustment
            // straight into the host's buffer.
            return jz_scanner_set_parameter(handle, option, value, size);
    }
}

}  // namespace

int OptionModel::get_value(const open_device& device, int option, void* value) {
    const SCANNERHANDLE handle = device.driver_handle;
    if (option == 0) {
        // The count includes the extra options, so a front end walks past the driver's own
        // settings into the extras.
        const int count = read_option_count(handle) + (extras_ ? extras_->size() : 0);
        word_at(value) = count;
        log_printf(kLogWarning, "get option count = %d.\n", count);
        return SANE_STATUS_GOOD;
    }
    if (extras_) {
        if (const extra_option* extra = extras_->find(option)) {
            return get_extra_value(device, *extra, value);
        }
    }
    const JsonPtr json = parse_json(read_option_json(handle, option));
    const char* type = json_string(json.get(), "type");
    // A missing or unparsable setting is an I/O error, not an empty value.
    if (!type) return SANE_STATUS_IO_ERROR;
    const cJSON* cur = json_member(json.get(), "cur");
    std::string text;
    if (std::strcmp(type, "int") == 0) {
        // A "cur" that is not a number reads as 0.
        word_at(value) = cJSON_IsNumber(cur) ? cur->valueint : 0;
        text = int_text(word_at(value));
    } else if (std::strcmp(type, "bool") == 0) {
        word_at(value) = cJSON_IsTrue(cur) ? 1 : 0;
        text = word_at(value) ? "true" : "false";
    } else if (std::strcmp(type, "float") == 0) {
        const double number = cJSON_IsNumber(cur) ? cur->valuedouble : 0.0;
        word_at(value) = fixed_from_double(number);
        text = format_text("%f", number);
    } else {
        text = cur ? current_value_text(cur, false) : "";
        const SANE_Option_Descriptor* d = find_cached(device.name, option);
        if (d && plain_front_end()) text = standard_text(d->name, text);
        // Without a cached descriptor the text is copied unbounded.
        copy_text_out(text, value, d ? d->size : 0);
    }
    // Recording what the driver reported keeps later condition checks in line with the driver.
    value_table_.record(option, json.get());
    log_printf(kLogCall, "<--Get option(%d - %s) value: %s\n", option,
               json_string_or_empty(json.get(), "title").c_str(), text.c_str());
    return SANE_STATUS_GOOD;
}

// The value always comes from the driver option behind the extra, turned into a word by the extra
// table. The call reports success even when that JSON is missing.
int OptionModel::get_extra_value(const open_device& device, const extra_option& extra,
                                 void* value) {
    const JsonPtr json = parse_json(read_option_json(device.driver_handle, extra.driver_option));
    const std::string current = current_value_text(
        json_member(json.get(), "cur"), json_string_or_empty(json.get(), "type") == "int");
    word_at(value) = extras_->from_driver_text(extra, current);
    return SANE_STATUS_GOOD;
}

// Extras are tried first. A driver option must already be described, and a missing value is
// allowed only for SET_AUTO, which uses the option's default; with no default, nothing is sent and
// the call succeeds.
int OptionModel::set_value(const open_device& device, int option, SANE_Action action, void* value,
                           SANE_Int* info) {
    if (info) *info = 0;
    if (extras_) {
        if (const extra_option* extra = extras_->find(option)) {
            return set_extra_value(device, *extra, action, value, info);
        }
    }
    SANE_Option_Descriptor* d = find_cached(device.name, option);
    if (!d) {
        log_printf(kLogError, "Option descriptor %d not found.\n", option);
        return SANE_STATUS_UNSUPPORTED;
    }
    std::optional<SaneValue> fallback;
    if (!value && d->type != SANE_TYPE_BUTTON) {
        if (action == SANE_ACTION_SET_VALUE) {
            log_printf(kLogWarning, "Option descriptor %d(%s) need a value!.\n", option, d->title);
            return SANE_STATUS_INVAL;
        }
        log_printf(kLogWarning, "Option %d(%s) call SANE_ACTION_SET_AUTO, we set default value.\n",
                   option, d->title);
        fallback = get_default(device.driver_handle, option);
        if (!fallback) return SANE_STATUS_GOOD;
        // A standard text written back may be longer than the driver's own.
        if (d->size > 0 && fallback->size() < static_cast<size_t>(d->size))
            fallback->resize(static_cast<size_t>(d->size), 0);
        value = fallback->data();
    }
    // Past this point only a button may come without a value, and its text
    // does not read it. A standard text goes to the driver as the driver's.
    std::vector<char> driver_value;
    void* sent = value;
    // The host speaks standard text but the driver needs its own. The converted text gets a buffer
    // at least d->size bytes long, so the driver's write-back within d->size fits.
    if (plain_front_end() && d->type == SANE_TYPE_STRING) {
        const std::string text = driver_text(d->name, static_cast<const char*>(value));
        driver_value.assign(std::max<size_t>(std::max<SANE_Int>(d->size, 0), text.size() + 1),
                            '\0');
        std::memcpy(driver_value.data(), text.data(), text.size());
        sent = driver_value.data();
    }
    const value_entry* before = value_table_.find(option);
    // The value before the set lets an unchanged scan-area edge be told apart from a moved one.
    const std::string previous = before ? before->current : std::string();
    const std::string requested = value_text(d->type, sent);
    const int code = set_driver_value(device.driver_handle, option, *d, sent);
    // Read after the driver call, so it shows any adjustment the driver made.
    const std::string applied = value_text(d->type, sent);
    log_set(option, d->title, requested, applied);
    // Only after translation does the host's buffer differ from what went to the driver; it then
    // receives the applied driver text in standard form.
    if (sent != value) copy_text_out(standard_text(d->name, applied), value, d->size);
    const int status = finish_set(device, d->title, code, option, applied, info);
    // Front ends also set the edges they did not change (scanimage does, for
    // every scan); only a moved edge selects an area, so the full page stays
    // the paper size until one does.
    if (status == SANE_STATUS_GOOD && stays_active(*d) && applied != previous) {
        // This runs after finish_set has written info, so the switch bits are OR'd in rather than
        // overwritten.
        const SANE_Int switched = turn_on_custom_area(device, option);
        if (info) *info |= switched;
    }
    return status;
}

// A missing value under SET_AUTO becomes the extra's default word. The driver text is placed in a
// zeroed buffer of the driver's size plus 4, truncated so a terminator always remains, and the
// driver is told only its declared size. Example: size 16 gives a 20-byte buffer.
int OptionModel::set_extra_value(const open_device& device, const extra_option& extra,
                                 SANE_Action action, void* value, SANE_Int* info) {
    SANE_Word fallback = 0;
    if (!value) {
        if (action == SANE_ACTION_SET_VALUE) return SANE_STATUS_INVAL;
        fallback = ExtraOptionTable::default_word(extra);
        value = &fallback;
    }
    const SANE_Option_Descriptor& extra_d = *extra.descriptor;
    const std::string requested = value_text(extra_d.type, value);
    const SANE_Int driver_size = extra.driver_descriptor->size;
    const std::string driver_text = extras_->to_driver_text(extra, word_at(value));
    std::vector<char> buffer(static_cast<size_t>(std::max<SANE_Int>(driver_size, 0)) + 4, '\0');
    std::memcpy(buffer.data(), driver_text.data(), std::min(driver_text.size(), buffer.size() - 1));
    log_printf(kLogInfo, "%d->%d: %s\n", extra.option, extra.driver_option, buffer.data());
    const int code =
        jz_scanner_set_parameter(device.driver_handle, extra.driver_option, buffer.data(),
                                 static_cast<unsigned int>(std::max<SANE_Int>(driver_size, 0)));
    // Only this code means the driver adjusted the text, so only then is the host's word
    // recomputed from the buffer.
    if (code == JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM) {
        word_at(value) = extras_->from_driver_text(extra, buffer.data());
    }
    log_set(extra.option, extra_d.title, requested, value_text(extra_d.type, value));
    // Propagation runs for the driver option behind the extra, using the text the driver left in
    // the buffer.
    return finish_set(device, extra_d.title, code, extra.driver_option, buffer.data(), info);
}

// Example: an OK answer that switched a dependent gives SANE_INFO_RELOAD_OPTIONS |
// SANE_INFO_RELOAD_PARAMS. A reload answer skips propagating the set value, because reload()
// propagates every value that changed. Refusals put the driver's raw code in info.
int OptionModel::finish_set(const open_device& device, const char* title, int code,
                            int propagated_option, const std::string& propagated_text,
                            SANE_Int* info) {
    SANE_Int result = 0;
    int status = SANE_STATUS_GOOD;
    switch (code) {
        case JZ_SCANNER_OK:
            result = propagate(device, propagated_option, propagated_text);
            break;
        case JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM:
            result = propagate(device, propagated_option, propagated_text) | SANE_INFO_INEXACT;
            break;
        case JZ_SCANNER_ERR_RELOAD_OPT_PARAM:
            log_printf(kLogInfo, "the setting '%s' affects other options value, RELOAD ...\n",
                       title);
            reload(device);
            result = SANE_INFO_RELOAD_OPTIONS;
            break;
        case JZ_SCANNER_ERR_ACCESS_DENIED:
            status = SANE_STATUS_ACCESS_DENIED;
            result = code;
            break;
        default:
            status = SANE_STATUS_INVAL;
            result = code;
            break;
    }
    // Any accepted setting may change the scan parameters (mode, resolution,
    // paper, area, orientation, or others through the driver's own rules);
    // front ends re-read them only when told.
    if (status == SANE_STATUS_GOOD) result |= SANE_INFO_RELOAD_PARAMS;
    if (info) *info = result;
    return status;
}

// With no "type", only an extra option has a default (its default word). Bool, int and float come
// back as one word, and a non-number default reads as 0.
std::optional<SaneValue> OptionModel::get_default(SCANNERHANDLE handle, int option) {
    const JsonPtr json = parse_json(read_option_json(handle, option));
    const char* type = json_string(json.get(), "type");
    if (!type) {
        const extra_option* extra = extras_ ? extras_->find(option) : nullptr;
        if (!extra) return std::nullopt;
        return word_value(ExtraOptionTable::default_word(*extra));
    }
    const cJSON* def = json_member(json.get(), "default");
    if (std::strcmp(type, "bool") == 0) {
        const bool on = cJSON_IsTrue(def);
        log_printf(kLogInfo, "option %d default value is: %s\n", option, on ? "true" : "false");
        return word_value(on ? 1 : 0);
    }
    if (std::strcmp(type, "int") == 0) {
        const SANE_Word number = cJSON_IsNumber(def) ? def->valueint : 0;
        log_printf(kLogInfo, "option %d default value is: %d\n", option, number);
        return word_value(number);
    }
    if (std::strcmp(type, "float") == 0) {
        const double number = cJSON_IsNumber(def) ? def->valuedouble : 0.0;
        log_printf(kLogInfo, "option %d default value is: %f\n", option, number);
        return word_value(fixed_from_double(number));
    }
    if (std::strcmp(type, "string") == 0) {
        const std::string text = cJSON_IsString(def) ? def->valuestring : "";
        const cJSON* size = json_member(json.get(), "size");
        // The declared size is capped at one million; a missing or non-positive size counts as 0.
        const size_t declared = cJSON_IsNumber(size) && size->valuedouble > 0
                                    ? static_cast<size_t>(std::min(size->valuedouble, 1e6))
                                    : 0;
        // Example: a declared size of 32 and the default "A4" give 36 zeroed bytes, enough for
        // set_driver_value's write-back.
        SaneValue out(std::max(declared, text.size()) + 4, 0);
        std::memcpy(out.data(), text.data(), text.size());
        log_printf(kLogInfo, "option %d default value is: %s\n", option, text.c_str());
        return out;
    }
    // Buttons, groups and other types have no default, so SET_AUTO on them returns success without
    // calling the driver.
    log_printf(kLogInfo, "option %d type is '%s' and cannot be set value.\n", option, type);
    return std::nullopt;
}

}  // namespace jzsane
