/*
 * Builds the host's numbered option list for one SANE device and applies the host's writes to it.
 * The constructor walks SANE's options and keeps those that Shown admits as Sane entries, together
 * with their starting values. It adds entries of its own: a leading group when the first kept
 * option is not a group, a restore button right after the first entry, and a paper choice after
 * the last scan-area corner that area_ found. Refresh renders every entry as JSON text into json_,
 * which Json serves by 1-based number. Set dispatches by entry kind and re-renders after success
 * or a reload code, because one SANE change can alter other options.
 */
#include "device_options.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "contract_driver.h"
#include "driver_log.h"
#include "jzutil/JsonPtr.h"
#include "scanner.h"
#include "status_codes.h"
#include "well_known.h"

namespace sanebridge {
namespace {

constexpr const char* kLeadGroup = "基本设置";
constexpr const char* kRestoreTitle = "恢复默认设置";

// Groups and buttons always appear. Strings must be software-readable and have a size. Other types
// must also hold exactly one word, so array-valued options are left out.
bool Shown(const SANE_Option_Descriptor& d) {
    switch (d.type) {
        case SANE_TYPE_GROUP:
        case SANE_TYPE_BUTTON:
            return true;
        case SANE_TYPE_STRING:
            return (d.cap & SANE_CAP_SOFT_DETECT) && d.size > 0;
        default:
            return (d.cap & SANE_CAP_SOFT_DETECT) && d.size == sizeof(SANE_Word);
    }
}

// Fixed options named by CarriedAsInt are reported as int; any type not listed is reported as a
// group.
const char* TypeText(const SANE_Option_Descriptor& d) {
    switch (d.type) {
        case SANE_TYPE_BOOL:
            return "bool";
        case SANE_TYPE_INT:
            return "int";
        case SANE_TYPE_FIXED:
            return CarriedAsInt(d.name) ? "int" : "float";
        case SANE_TYPE_STRING:
            return "string";
        case SANE_TYPE_BUTTON:
            return "button";
        default:
            return "group";
    }
}

std::string Text(const char* text) { return text ? text : ""; }

// A well-known title wins, then SANE's title if it is non-empty, else the option name.
std::string Title(const SANE_Option_Descriptor& d) {
    if (const char* title = WellKnownTitle(d.name)) return title;
    return d.title && *d.title ? d.title : Text(d.name);
}

// Fixed words are unfixed; for CarriedAsInt names they are also rounded, so a word for 12.5 gives
// 12.5, or 13 when carried as an int.
double Number(const SANE_Option_Descriptor& d, SANE_Word word) {
    if (d.type != SANE_TYPE_FIXED) return word;
    return CarriedAsInt(d.name) ? std::lround(SANE_UNFIX(word)) : SANE_UNFIX(word);
}

// A buffer shorter than one word reads as 0.
SANE_Word Word(const std::vector<uint8_t>& raw) {
    SANE_Word word = 0;
    if (raw.size() >= sizeof word) std::memcpy(&word, raw.data(), sizeof word);
    return word;
}

// The text stops at the first NUL or at the buffer's end, whichever comes first.
std::string RawText(const std::vector<uint8_t>& raw) {
    const char* text = reinterpret_cast<const char*>(raw.data());
    return std::string(text, strnlen(text, raw.size()));
}

// An empty buffer means the value could not be read, so no JSON value is made and the key is left
// out.
cJSON* ValueJson(const SANE_Option_Descriptor& d, const std::vector<uint8_t>& raw) {
    if (raw.empty()) return nullptr;
    switch (d.type) {
        case SANE_TYPE_BOOL:
            return cJSON_CreateBool(Word(raw) != 0);
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED:
            return cJSON_CreateNumber(Number(d, Word(raw)));
        case SANE_TYPE_STRING:
            return cJSON_CreateString(HostText(d.name, RawText(raw)).c_str());
        default:
            return nullptr;
    }
}

// The value size hosts reserve: one word, or room for the longest text.
int HostSize(const SANE_Option_Descriptor& d) {
    // For a string list, the size grows to the longest choice as HostText gives it, plus 1: a SANE
    // size of 8 with host texts of up to 11 bytes gives 12.
    if (d.type == SANE_TYPE_GROUP || d.type == SANE_TYPE_BUTTON) return 0;
    if (d.type != SANE_TYPE_STRING) return sizeof(SANE_Word);
    size_t size = static_cast<size_t>(d.size);
    if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s)
            size = std::max(size, HostText(d.name, *s).size() + 1);
    return static_cast<int>(size);
}

// A min/max range is given only for numeric options; word and string lists become arrays of
// choices, and other constraints add nothing.
void AddRange(cJSON* object, const SANE_Option_Descriptor& d) {
    switch (d.constraint_type) {
        case SANE_CONSTRAINT_RANGE: {
            if (d.type != SANE_TYPE_INT && d.type != SANE_TYPE_FIXED) return;
            cJSON* range = cJSON_AddObjectToObject(object, "range");
            cJSON_AddNumberToObject(range, "min", Number(d, d.constraint.range->min));
            cJSON_AddNumberToObject(range, "max", Number(d, d.constraint.range->max));
            return;
        }
        case SANE_CONSTRAINT_WORD_LIST: {
            cJSON* range = cJSON_AddArrayToObject(object, "range");
            // The first word of a SANE word list is its count, so the values run from index 1
            // through that count.
            for (SANE_Int i = 1; i <= d.constraint.word_list[0]; ++i)
                cJSON_AddItemToArray(range,
                                     cJSON_CreateNumber(Number(d, d.constraint.word_list[i])));
            return;
        }
        case SANE_CONSTRAINT_STRING_LIST: {
            cJSON* range = cJSON_AddArrayToObject(object, "range");
            for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s)
                cJSON_AddItemToArray(range, cJSON_CreateString(HostText(d.name, *s).c_str()));
            return;
        }
        default:
            return;
    }
}

// cJSON print failure yields an empty text, which Json later treats as an absent option.
std::string Print(const cJSON* object) {
    jzutil::JsonText text(cJSON_PrintUnformatted(object));
    return text ? std::string(text.get()) : std::string();
}

// Entries without choices report size 0. With choices, cur and default are both the current
// choice, and the size is the longest choice plus 1.
std::string OwnOption(const char* name, const char* title, const char* type,
                      const std::vector<std::string>& choices = {},
                      const std::string& current = {}) {
    jzutil::JsonPtr root(cJSON_CreateObject());
    cJSON* object = root.get();
    cJSON_AddStringToObject(object, "name", name);
    cJSON_AddStringToObject(object, "title", title);
    cJSON_AddStringToObject(object, "desc", "");
    cJSON_AddStringToObject(object, "type", type);
    size_t size = 0;
    if (!choices.empty()) {
        cJSON_AddStringToObject(object, "cur", current.c_str());
        cJSON_AddStringToObject(object, "default", current.c_str());
        cJSON* range = cJSON_AddArrayToObject(object, "range");
        for (const std::string& choice : choices) {
            cJSON_AddItemToArray(range, cJSON_CreateString(choice.c_str()));
            size = std::max(size, choice.size() + 1);
        }
    }
    cJSON_AddNumberToObject(object, "size", static_cast<double>(size));
    cJSON_AddStringToObject(object, "category", "base");
    return Print(object);
}

}  // namespace

DeviceOptions::DeviceOptions(const SaneCalls& calls, SANE_Handle handle)
    : calls_(calls), handle_(handle) {
    SANE_Int count = 0;
    // Option 0 holds the option count, itself included, so the walk starts at 1. If it cannot be
    // read, no SANE options are listed.
    if (calls_.control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
        SANE_STATUS_GOOD)
        count = 0;
    for (int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor* d = calls_.get_option_descriptor(handle_, index);
        if (!d || !Shown(*d)) continue;
        // The leading group is inserted only before the first kept option, and only when that
        // option is not a group.
        if (entries_.empty() && d->type != SANE_TYPE_GROUP) entries_.push_back({Kind::LeadGroup});
        Entry entry{Kind::Sane, index};
        Read(index, *d, entry.initial);
        entries_.push_back(std::move(entry));
        area_.Offer(index, *d);
    }
    // With no SANE options the list still has the leading group, so inserting at position 1 is
    // always in range.
    if (entries_.empty()) entries_.push_back({Kind::LeadGroup});
    // The restore button comes first in the first group.
    entries_.insert(entries_.begin() + 1, Entry{Kind::Restore});
    if (area_.Present()) {
        // The paper choice follows the last corner of the scan area.
        int last = 0;
        // The last corner is the one with the highest SANE index of the four.
        for (int i = 0; i < 4; ++i) last = std::max(last, area_.Corner(i).index);
        auto after = std::find_if(entries_.begin(), entries_.end(), [last](const Entry& e) {
            return e.kind == Kind::Sane && e.index == last;
        });
        entries_.insert(after + 1, Entry{Kind::Paper});
    }
    // Rendered once here, so Json answers at once after construction.
    Refresh();
}

// Reads only options that are active, readable and have a value; on false, raw is empty.
bool DeviceOptions::Read(int index, const SANE_Option_Descriptor& d,
                         std::vector<uint8_t>& raw) const {
    raw.clear();
    if (d.type == SANE_TYPE_GROUP || d.type == SANE_TYPE_BUTTON) return false;
    if (!SANE_OPTION_IS_ACTIVE(d.cap) || !(d.cap & SANE_CAP_SOFT_DETECT)) return false;
    // The buffer is one byte longer than the option (at least one word), and that byte is forced
    // to 0 below, so any text read ends in a NUL.
    raw.assign(static_cast<size_t>(std::max<SANE_Int>(d.size, sizeof(SANE_Word))) + 1, 0);
    if (calls_.control_option(handle_, index, SANE_ACTION_GET_VALUE, raw.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        raw.clear();
        return false;
    }
    raw.back() = 0;
    return true;
}

std::string DeviceOptions::Describe(const Entry& entry) const {
    switch (entry.kind) {
        case Kind::LeadGroup:
            return OwnOption("group-basic", kLeadGroup, "group");
        case Kind::Restore:
            return OwnOption("restore-default", kRestoreTitle, "button");
        case Kind::Paper: {
            // Corners that cannot be read stay 0, and area_.Current matches the four values
            // against its paper choices.
            double corners[4] = {};
            for (int i = 0; i < 4; ++i) {
                const int index = area_.Corner(i).index;
                const SANE_Option_Descriptor* d = calls_.get_option_descriptor(handle_, index);
                std::vector<uint8_t> raw;
                if (d && Read(index, *d, raw))
                    corners[i] = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(Word(raw)) : Word(raw);
            }
            return OwnOption("paper", kPaperTitle, "string", area_.Choices(),
                             area_.Current(corners[0], corners[1], corners[2], corners[3]));
        }
        case Kind::Sane:
            break;
    }
    const SANE_Option_Descriptor* d = calls_.get_option_descriptor(handle_, entry.index);
    if (!d) return {};
    std::vector<uint8_t> raw;
    Read(entry.index, *d, raw);
    jzutil::JsonPtr root(cJSON_CreateObject());
    cJSON* object = root.get();
    cJSON_AddStringToObject(object, "name", Text(d->name).c_str());
    cJSON_AddStringToObject(object, "title", Title(*d).c_str());
    cJSON_AddStringToObject(object, "desc", Text(d->desc).c_str());
    cJSON_AddStringToObject(object, "type", TypeText(*d));
    // When the option cannot be read now, cur falls back to the starting value.
    if (cJSON* current = ValueJson(*d, raw.empty() ? entry.initial : raw))
        cJSON_AddItemToObject(object, "cur", current);
    if (cJSON* initial = ValueJson(*d, entry.initial))
        cJSON_AddItemToObject(object, "default", initial);
    cJSON_AddNumberToObject(object, "size", HostSize(*d));
    AddRange(object, *d);
    cJSON_AddStringToObject(object, "category", (d->cap & SANE_CAP_ADVANCED) ? "advanced" : "base");
    return Print(object);
}

// Every Sane entry is re-read from the device, so json_ reflects what SANE currently holds.
void DeviceOptions::Refresh() {
    json_.clear();
    for (const Entry& entry : entries_) json_.push_back(Describe(entry));
}

// Host numbers start at 1, and json_ is indexed from 0.
bool DeviceOptions::Json(int n, std::string& out) const {
    if (n < 1 || n >= Count() || json_[n - 1].empty()) return false;
    out = json_[n - 1];
    return true;
}

int DeviceOptions::Set(int n, void* value, unsigned int len) {
    if (n < 1 || n >= Count()) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    const Entry& entry = entries_[n - 1];
    int result = JZ_SCANNER_ERR_INVALID_PARAMETER;
    switch (entry.kind) {
        case Kind::LeadGroup:
            return JZ_SCANNER_ERR_INVALID_PARAMETER;
        case Kind::Restore:
            result = RestoreInitialValues();
            break;
        case Kind::Paper:
            result = SetPaper(value, len);
            break;
        case Kind::Sane:
            result = SetSane(entry, value, len);
            break;
    }
    // Only success or a reload code changes state worth re-rendering; errors leave json_ as it
    // was.
    if (result == JZ_SCANNER_OK || result == JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM ||
        result == JZ_SCANNER_ERR_RELOAD_OPT_PARAM)
        Refresh();
    return result;
}

// Turns the host's value into a SANE word or text, writes it, then writes SANE's applied value
// back into the host's buffer. Writes need SANE_CAP_SOFT_SELECT.
int DeviceOptions::SetSane(const Entry& entry, void* value, unsigned int len) {
    const SANE_Option_Descriptor* d = calls_.get_option_descriptor(handle_, entry.index);
    if (!d || d->type == SANE_TYPE_GROUP) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    if (!(d->cap & SANE_CAP_SOFT_SELECT)) return JZ_SCANNER_ERR_ACCESS_DENIED;
    // Sized to the option but at least one word, so a word-sized copy always fits.
    std::vector<uint8_t> raw(static_cast<size_t>(std::max<SANE_Int>(d->size, sizeof(SANE_Word))));
    SANE_Word word = 0;
    switch (d->type) {
        case SANE_TYPE_BOOL:
            // A bool arrives as one byte, and any non-zero byte means true.
            if (!value || len < 1) return JZ_SCANNER_ERR_INVALID_PARAMETER;
            word = *static_cast<const uint8_t*>(value) != 0;
            break;
        case SANE_TYPE_INT:
            if (!value || len < sizeof(int32_t)) return JZ_SCANNER_ERR_INVALID_PARAMETER;
            std::memcpy(&word, value, sizeof word);
            break;
        // For CarriedAsInt names, a buffer of at least 4 bytes is read as an int32; otherwise
        // ReadReal converts it to a double.
        case SANE_TYPE_FIXED: {
            double real = 0;
            if (value && CarriedAsInt(d->name) && len >= sizeof(int32_t)) {
                int32_t whole = 0;
                std::memcpy(&whole, value, sizeof whole);
                real = whole;
            } else if (!vscanner::ReadReal(value, len, real)) {
                return JZ_SCANNER_ERR_INVALID_PARAMETER;
            }
            // SANE's fixed type has 16 integer bits, so magnitudes of 32768 or more, and
            // non-finite values, cannot be encoded.
            if (!std::isfinite(real) || std::fabs(real) >= 32768)
                return JZ_SCANNER_ERR_OUT_OF_RANGE;
            word = SANE_FIX(real);
            break;
        }
        case SANE_TYPE_STRING: {
            if (!value) return JZ_SCANNER_ERR_INVALID_PARAMETER;
            const char* text = static_cast<const char*>(value);
            // The host text is converted by SaneText and must fit with its NUL: an option of size
            // 8 takes at most 7 bytes.
            std::string sane = SaneText(*d, std::string(text, strnlen(text, len)));
            if (sane.size() + 1 > static_cast<size_t>(d->size))
                return JZ_SCANNER_ERR_INVALID_PARAMETER;
            std::memcpy(raw.data(), sane.c_str(), sane.size() + 1);
            break;
        }
        default:
            break;
    }
    if (d->type != SANE_TYPE_STRING) std::memcpy(raw.data(), &word, sizeof word);
    SANE_Int info = 0;
    // Buttons are pressed with no value buffer.
    void* sane_value = d->type == SANE_TYPE_BUTTON ? nullptr : raw.data();
    SANE_Status status =
        calls_.control_option(handle_, entry.index, SANE_ACTION_SET_VALUE, sane_value, &info);
    vscanner::Log(0, "set SANE option %d (%s): status %d, info %d", entry.index,
                  Text(d->name).c_str(), status, info);
    // SANE statuses are mapped to contract codes, and the host buffer is left untouched on
    // failure.
    if (status != SANE_STATUS_GOOD) return DriverCode(status);
    // SANE wrote back what it applied; so does the contract.
    switch (d->type) {
        case SANE_TYPE_BOOL:
            *static_cast<uint8_t*>(value) = Word(raw) != 0;
            break;
        case SANE_TYPE_INT:
            std::memcpy(value, raw.data(), sizeof(SANE_Word));
            break;
        case SANE_TYPE_FIXED:
            // Written back as an int32 for CarriedAsInt names, and as a double only when the host
            // passed exactly 8 bytes.
            if (CarriedAsInt(d->name)) {
                int32_t whole = static_cast<int32_t>(std::lround(SANE_UNFIX(Word(raw))));
                std::memcpy(value, &whole, sizeof whole);
            } else if (len == sizeof(double)) {
                double real = SANE_UNFIX(Word(raw));
                std::memcpy(value, &real, sizeof real);
            }
            break;
        case SANE_TYPE_STRING: {
            std::string host = HostText(d->name, RawText(raw));
            // The text is copied back only when it fits, NUL included, within the host's len.
            if (host.size() < len) std::memcpy(value, host.c_str(), host.size() + 1);
            break;
        }
        default:
            break;
    }
    // A request to reload options outranks an inexact-value notice.
    if (info & SANE_INFO_RELOAD_OPTIONS) return JZ_SCANNER_ERR_RELOAD_OPT_PARAM;
    return (info & SANE_INFO_INEXACT) ? JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM : JZ_SCANNER_OK;
}

int DeviceOptions::RestoreInitialValues() {
    // Twice: a value SANE refuses until another option has its old value
    // back (a mode-dependent one) takes on the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        // Options with no starting value, or those no longer active or settable, are skipped, and
        // SANE failures are ignored; the call always asks the host to reload.
        for (const Entry& entry : entries_) {
            if (entry.kind != Kind::Sane || entry.initial.empty()) continue;
            const SANE_Option_Descriptor* d = calls_.get_option_descriptor(handle_, entry.index);
            if (!d || !(d->cap & SANE_CAP_SOFT_SELECT) || !SANE_OPTION_IS_ACTIVE(d->cap)) continue;
            // A copy is used because SANE may write the applied value back into the buffer.
            std::vector<uint8_t> raw = entry.initial;
            calls_.control_option(handle_, entry.index, SANE_ACTION_SET_VALUE, raw.data(), nullptr);
        }
    }
    return JZ_SCANNER_ERR_RELOAD_OPT_PARAM;
}

int DeviceOptions::SetPaper(void* value, unsigned int len) {
    if (!value) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    const char* text = static_cast<const char*>(value);
    std::string choice(text, strnlen(text, len));
    // The custom-area choice keeps whatever corners are set now.
    if (choice == kCustomArea) return JZ_SCANNER_OK;
    double corners[4];
    // An unknown choice name fails before any corner is touched.
    if (!area_.Corners(choice, corners)) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    // The top-left corner first: it goes to the origin, which no bottom-right lies before.
    for (int i = 0; i < 4; ++i) {
        const int index = area_.Corner(i).index;
        const SANE_Option_Descriptor* d = calls_.get_option_descriptor(handle_, index);
        if (!d) return JZ_SCANNER_ERR_INVALID_PARAMETER;
        // Fixed corners are encoded as-is; integer corners are rounded, so 215.9 becomes 216.
        SANE_Word word = d->type == SANE_TYPE_FIXED
                             ? SANE_FIX(corners[i])
                             : static_cast<SANE_Word>(std::lround(corners[i]));
        SANE_Status status =
            calls_.control_option(handle_, index, SANE_ACTION_SET_VALUE, &word, nullptr);
        // The first refused corner stops the loop, and corners already written keep their new
        // values.
        if (status != SANE_STATUS_GOOD) return DriverCode(status);
    }
    return JZ_SCANNER_ERR_RELOAD_OPT_PARAM;
}

bool DeviceOptions::FeederSelected() const {
    for (const Entry& entry : entries_) {
        if (entry.kind != Kind::Sane) continue;
        const SANE_Option_Descriptor* d = calls_.get_option_descriptor(handle_, entry.index);
        if (!d || !d->name || std::strcmp(d->name, SANE_NAME_SCAN_SOURCE) != 0) continue;
        std::vector<uint8_t> raw;
        // The first source option found decides: if it cannot be read, or names no feeder, the
        // result is false.
        return Read(entry.index, *d, raw) && IsFeederSource(RawText(raw));
    }
    return false;
}

}  // namespace sanebridge
