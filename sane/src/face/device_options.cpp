/*
 * Answers a host's option questions for one open device. Each id is routed to a code view, a
 * device control or a plain backend option, and plain options are described, enumerated and set
 * through option_access, with values converted between backend words and the face's form. The
 * constructor binds the slots once, and every later call looks ids up in that binding. The
 * scan-count option is tied to the sheets option, where a count of -1 stands for kContinuous. Each
 * read and each successful set of the bound resolution option is copied into an atomic.
 */
#include "device_options.h"

#include <scanner.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "status_map.h"

namespace jzsane::face {
namespace {

constexpr const char* kContinuous = "连续扫描";
constexpr const char* kGivenCount = "扫描指定张数";

// Maps the backend value type to the face's type code; types not listed here, such as buttons and
// groups, give 0.
int face_type(SANE_Value_Type type) {
    switch (type) {
        case SANE_TYPE_BOOL:
            return 1;
        case SANE_TYPE_INT:
            return 2;
        case SANE_TYPE_FIXED:
            return 3;
        case SANE_TYPE_STRING:
            return 4;
        default:
            return 0;
    }
}

// Puts a bare word into the same byte form as a value read from the device, so range bounds and
// list entries can go through face_from_sane.
value_bytes word_bytes(SANE_Word word) {
    value_bytes out(sizeof word);
    std::memcpy(out.data(), &word, sizeof word);
    return out;
}

struct range_point {
    SANE_Word word;
    int flags;
};

// Current, default, minimum and maximum in ascending order, each value once
// with the flags of every role it plays.
std::vector<range_point> range_points(const SANE_Range& range, SANE_Word current,
                                      const std::optional<SANE_Word>& def) {
    std::vector<range_point> points = {{current, JZSANE_VALUE_CURRENT},
                                       {range.min, JZSANE_VALUE_MIN},
                                       {range.max, JZSANE_VALUE_MAX}};
    if (def) points.push_back({*def, JZSANE_VALUE_DEFAULT});
    // stable_sort keeps equal words in insertion order, and equal neighbours are then folded into
    // one. Example: current 300, min 75, max 600 and default 300 give 75 MIN, 300 CURRENT|DEFAULT,
    // 600 MAX.
    std::stable_sort(points.begin(), points.end(),
                     [](const range_point& a, const range_point& b) { return a.word < b.word; });
    std::vector<range_point> merged;
    for (const range_point& p : points) {
        if (!merged.empty() && merged.back().word == p.word) {
            merged.back().flags |= p.flags;
        } else {
            merged.push_back(p);
        }
    }
    return merged;
}

}  // namespace

device_options::device_options(SANE_Handle handle) : access_(handle) {
    // With a null handle nothing is bound, and resolution_ keeps its initial 200.
    if (!handle) return;
    binding_ = bind_options(access_, settings_);
    // Pages carry the resolution in their headers, so it starts from the
    // device's setting rather than a guess.
    const int option = binding_.titled[titled_slot::resolution];
    const SANE_Option_Descriptor* descriptor = access_.descriptor(option);
    const std::optional<value_bytes> current = access_.current(option);
    // When there is no descriptor or the read fails, resolution_ keeps its initial value.
    if (descriptor && current) follow_resolution(option, *descriptor, sane_word(*current));
}

int device_options::titled_id(titled_slot slot) const {
    const int id = binding_.titled[slot];
    // Only the threshold slot has a substitute, kNoBwThreshold; any other unbound slot returns -1.
    return slot == bw_threshold && id == -1 ? kNoBwThreshold : id;
}

// Fills only the out pointers that are non-null; when the id has no descriptor it returns false
// and writes nothing.
bool device_options::info(int id, int* type, int* constraint, int* size) const {
    const SANE_Option_Descriptor* descriptor = access_.descriptor(id);
    if (!descriptor) return false;
    if (type) *type = face_type(descriptor->type);
    if (constraint) {
        // Word lists and string lists share one code, so a caller learns only that the values come
        // from a list and must ask enumerate for the entries.
        switch (descriptor->constraint_type) {
            case SANE_CONSTRAINT_RANGE:
                *constraint = 2;
                break;
            case SANE_CONSTRAINT_WORD_LIST:
            case SANE_CONSTRAINT_STRING_LIST:
                *constraint = 1;
                break;
            default:
                *constraint = 0;
                break;
        }
    }
    if (size) *size = descriptor->size;
    return true;
}

// Order matters: an id claimed by a code view is never treated as a control, and only ids that
// neither claims reach the backend descriptor.
bool device_options::enumerate(int id, jzsane_value_callback callback, void* param) {
    if (!callback) return false;
    value_reporter reporter(callback, param);
    if (const std::optional<extra_slot> view = binding_.extra_of(id)) {
        return enumerate_code_view(*view, access_, binding_, reporter);
    }
    if (const std::optional<control_slot> control = binding_.control_of(id)) {
        return enumerate_control(*control, access_.handle(), reporter);
    }
    return enumerate_plain(id, reporter);
}

// Every option other than the bound resolution is ignored. Fixed values are rounded to the nearest
// whole number (299.6 gives 300), and any other type leaves resolution_ as it was.
void device_options::follow_resolution(int option, const SANE_Option_Descriptor& descriptor,
                                       SANE_Word word) {
    if (option != binding_.titled[titled_slot::resolution]) return;
    if (descriptor.type == SANE_TYPE_FIXED) {
        resolution_.store(static_cast<int>(std::lround(SANE_UNFIX(word))));
    } else if (descriptor.type == SANE_TYPE_INT) {
        resolution_.store(word);
    }
}

bool device_options::enumerate_plain(int option, value_reporter& reporter) {
    const SANE_Option_Descriptor* descriptor = access_.descriptor(option);
    if (!descriptor) return false;
    const std::optional<value_bytes> current = access_.current(option);
    if (!current) return false;
    const SANE_Word current_word = sane_word(*current);
    follow_resolution(option, *descriptor, current_word);

    const int sheets_option = binding_.titled[sheets];
    // While sheets reads kContinuous, the count is reported only as -1, flagged as both current
    // and default, whatever the backend holds; set_plain maps -1 back.
    if (option == binding_.titled[scan_count] && sheets_option != -1 &&
        access_.current_text(sheets_option) == kContinuous) {
        const int32_t endless = -1;
        reporter.report(&endless, JZSANE_VALUE_CURRENT | JZSANE_VALUE_DEFAULT);
        return true;
    }

    const SANE_Value_Type type = descriptor->type;
    const std::optional<value_bytes> def_sane = access_.default_value(option);
    std::optional<value_bytes> def;
    // Defaults go through the same conversion as the current value, so list entries can be
    // compared by their bytes.
    if (def_sane) def = face_from_sane(type, *def_sane);
    const value_bytes now = face_from_sane(type, *current);

    switch (descriptor->constraint_type) {
        case SANE_CONSTRAINT_RANGE: {
            const SANE_Range& range = *descriptor->constraint.range;
            std::optional<SANE_Word> def_word;
            if (def_sane) def_word = sane_word(*def_sane);
            // A false from the callback ends enumeration but still returns true, and the step is
            // then not reported.
            for (const range_point& p : range_points(range, current_word, def_word)) {
                if (!reporter.report(face_from_sane(type, word_bytes(p.word)).data(), p.flags)) {
                    return true;
                }
            }
            // The quantum goes last, converted with the option's type, so a fixed step arrives as
            // a float.
            reporter.report(face_from_sane(type, word_bytes(range.quant)).data(),
                            JZSANE_VALUE_STEP);
            return true;
        }
        case SANE_CONSTRAINT_WORD_LIST: {
            const SANE_Word* list = descriptor->constraint.word_list;
            // list[0] holds the entry count, and the entries sit at positions 1 through list[0].
            for (SANE_Word i = 1; i <= list[0]; ++i) {
                const value_bytes entry = face_from_sane(type, word_bytes(list[i]));
                // An entry equal to both the current value and the default carries both flags.
                const int flags = (entry == now ? JZSANE_VALUE_CURRENT : 0) |
                                  (def && entry == *def ? JZSANE_VALUE_DEFAULT : 0);
                if (!reporter.report(entry.data(), flags)) return true;
            }
            return true;
        }
        case SANE_CONSTRAINT_STRING_LIST: {
            // The list ends at a null pointer. Each entry keeps its terminating NUL, which matches
            // the string form produced by face_from_sane.
            for (const SANE_String_Const* text = descriptor->constraint.string_list; *text;
                 ++text) {
                const value_bytes entry(*text, *text + std::strlen(*text) + 1);
                const int flags = (entry == now ? JZSANE_VALUE_CURRENT : 0) |
                                  (def && entry == *def ? JZSANE_VALUE_DEFAULT : 0);
                if (!reporter.report(entry.data(), flags)) return true;
            }
            return true;
        }
        default:
            // Reports the current value and the default only when the two differ.
            reporter.report_unconstrained(now, def);
            return true;
    }
}

int device_options::set(int id, void* value) {
    if (!value) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    if (const std::optional<extra_slot> view = binding_.extra_of(id)) {
        return set_code_view(*view, access_, binding_, value);
    }
    if (const std::optional<control_slot> control = binding_.control_of(id)) {
        return set_control(*control, access_.handle(), value);
    }
    return set_plain(id, value);
}

int device_options::set_plain(int option, void* value) {
    const SANE_Option_Descriptor* descriptor = access_.descriptor(option);
    if (!descriptor) return driver_code_from_status(SANE_STATUS_UNSUPPORTED);
    const int sheets_option = binding_.titled[sheets];
    // Before the count is written, -1 switches sheets to kContinuous and any other count switches
    // it to kGivenCount; sheets is touched only when its text disagrees.
    if (option == binding_.titled[scan_count] && sheets_option != -1) {
        int32_t count = 0;
        std::memcpy(&count, value, sizeof count);
        const bool continuous = access_.current_text(sheets_option) == kContinuous;
        if (count == -1 && !continuous) access_.set_text(sheets_option, kContinuous);
        if (count != -1 && continuous) access_.set_text(sheets_option, kGivenCount);
    }
    value_bytes sane = sane_from_face(*descriptor, value);
    const int status = access_.set(option, sane.data());
    // For non-string options, the word left in sane after the set is converted back into the
    // caller's buffer even when the set failed; resolution_ follows only a successful set.
    if (descriptor->type != SANE_TYPE_STRING) {
        const SANE_Word word = sane_word(sane);
        if (status == SANE_STATUS_GOOD) follow_resolution(option, *descriptor, word);
        const value_bytes back = face_from_sane(descriptor->type, sane);
        std::memcpy(value, back.data(), back.size());
    }
    return driver_code_from_status(status);
}

}  // namespace jzsane::face
