/*
 * Holds the live option values of one device and translates between them and the host. The
 * constructor builds per-option defaults and lock flags from the device's JSON defaults and lock
 * list. Json describes one option, and Set checks a raw host buffer by option type before storing
 * it. Every store made by Set goes through SetValue, which keeps the old value, assigns the new
 * one and lets ApplyDependents adjust linked options; a change to any other option is reported as
 * the reload-options result. Settings reads the values by name into the ScanSettings the composer
 * uses, and host option numbers are one-based catalogue indices with 0 reserved for the count.
 */
#include "option_set.h"

#include <cmath>
#include <cstring>

#include "contract_driver.h"
#include "driver_log.h"
#include "json.h"
#include "paper_sizes.h"
#include "scanner.h"

namespace vscanner {
namespace {

// Resolution granularity used by Set: a requested dpi is rounded to the nearest multiple of this,
// so 305 becomes 310 and 304 becomes 300.
constexpr int kResolutionStep = 10;

// Type name written into the option JSON's type field; the trailing return only covers values
// outside the listed enumerators.
const char* TypeText(OptionType type) {
    switch (type) {
        case OptionType::Group:
            return "group";
        case OptionType::Button:
            return "button";
        case OptionType::Bool:
            return "bool";
        case OptionType::Int:
            return "int";
        case OptionType::Float:
            return "float";
        case OptionType::String:
            return "string";
    }
    return "group";
}

// Builds a new cJSON node whose ownership passes to the caller; ints and doubles both become JSON
// numbers. Any other alternative gives null, and Json then leaves that field out.
cJSON* ValueJson(const OptionValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) return cJSON_CreateBool(*flag);
    if (const int* number = std::get_if<int>(&value)) return cJSON_CreateNumber(*number);
    if (const double* real = std::get_if<double>(&value)) return cJSON_CreateNumber(*real);
    if (const std::string* text = std::get_if<std::string>(&value))
        return cJSON_CreateString(text->c_str());
    return nullptr;
}

// A device default from the device file, in the option's own type; the
// catalogue default when it does not fit.
OptionValue ConfiguredDefault(const OptionDef& def, const cJSON* item) {
    // Numbers must lie inside the option's min..max and strings must equal one of its list entries
    // exactly; otherwise the catalogue default is kept, so an int option with max 600 given 1200
    // stays at its default. Int values are truncated, so 150.7 becomes 150.
    switch (def.type) {
        case OptionType::Bool:
            // The cast makes the variant hold bool; the int that cJSON_IsTrue returns would select
            // the int alternative instead.
            if (cJSON_IsBool(item)) return static_cast<bool>(cJSON_IsTrue(item));
            break;
        case OptionType::Int:
            if (cJSON_IsNumber(item) && item->valuedouble >= def.min &&
                item->valuedouble <= def.max)
                return static_cast<int>(item->valuedouble);
            break;
        case OptionType::Float:
            if (cJSON_IsNumber(item) && item->valuedouble >= def.min &&
                item->valuedouble <= def.max)
                return item->valuedouble;
            break;
        case OptionType::String:
            if (cJSON_IsString(item)) {
                for (const std::string& entry : def.list)
                    if (entry == item->valuestring) return entry;
            }
            break;
        // Groups and buttons carry no configurable value.
        default:
            break;
    }
    return def.default_value;
}

}  // namespace

// defs_ is a reference to what OptionCatalog returns, so that catalogue must outlive this set.
// defaults_ and locked_ are filled in catalogue order, one entry per definition, so every
// per-option vector shares the same index.
OptionSet::OptionSet(const DeviceConfig& device) : defs_(OptionCatalog()) {
    // If configured is null, cJSON_GetObjectItemCaseSensitive finds nothing and every option keeps
    // its catalogue default.
    JsonPtr configured = ParseJson(device.defaults_json);
    for (const OptionDef& def : defs_) {
        // The title is looked up first, so when the device file names an option both ways the
        // title entry wins.
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(configured.get(), def.title.c_str());
        if (!item) item = cJSON_GetObjectItemCaseSensitive(configured.get(), def.name.c_str());
        defaults_.push_back(item ? ConfiguredDefault(def, item) : def.default_value);
        bool locked = false;
        // An option is locked when any entry of the lock list equals its title or its name.
        for (const std::string& entry : device.locked)
            locked = locked || entry == def.title || entry == def.name;
        locked_.push_back(locked);
    }
    // Current values start as the defaults; RestoreDefaults copies the defaults back later for
    // unlocked options.
    values_ = defaults_;
}

// Zero-based catalogue index of an internal name, or -1; unlike Find, titles are not matched.
int OptionSet::Index(const char* name) const {
    for (size_t i = 0; i < defs_.size(); ++i)
        if (defs_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Host-facing lookup by name or title that returns the one-based option number, so 0 can mean
// unknown because option 0 is the count.
int OptionSet::Find(const std::string& name_or_title) const {
    for (size_t i = 0; i < defs_.size(); ++i)
        if (defs_[i].name == name_or_title || defs_[i].title == name_or_title)
            return static_cast<int>(i) + 1;
    return 0;
}

// Dependency text for the host: the master's option number followed by the test text. A master at
// index 4 with test t gives "5" followed by t.
std::string OptionSet::ConditionText(const OptionCondition& condition) const {
    return std::to_string(Index(condition.master.c_str()) + 1) + condition.test;
}

bool OptionSet::Json(int n, std::string& out) const {
    // Valid numbers are 1..Count()-1; option 0 is the count and has no description.
    if (n < 1 || n >= Count()) return false;
    const OptionDef& def = defs_[n - 1];
    // root owns the whole tree, so every item added below is freed with it after printing.
    JsonPtr root(cJSON_CreateObject());
    cJSON* object = root.get();
    cJSON_AddStringToObject(object, "name", def.name.c_str());
    cJSON_AddStringToObject(object, "title", def.title.c_str());
    cJSON_AddStringToObject(object, "desc", def.desc.c_str());
    cJSON_AddStringToObject(object, "type", TypeText(def.type));
    // Fields whose value ValueJson cannot express are left out rather than written as null.
    if (cJSON* current = ValueJson(values_[n - 1])) cJSON_AddItemToObject(object, "cur", current);
    if (cJSON* fallback = ValueJson(defaults_[n - 1]))
        cJSON_AddItemToObject(object, "default", fallback);
    cJSON_AddNumberToObject(object, "size", def.size);
    // A numeric range takes precedence; only string options without one list their allowed entries
    // as the range array.
    if (def.has_range) {
        cJSON* range = cJSON_AddObjectToObject(object, "range");
        cJSON_AddNumberToObject(range, "min", def.min);
        cJSON_AddNumberToObject(range, "max", def.max);
    } else if (def.type == OptionType::String) {
        cJSON* range = cJSON_AddArrayToObject(object, "range");
        for (const std::string& entry : def.list)
            cJSON_AddItemToArray(range, cJSON_CreateString(entry.c_str()));
    }
    cJSON_AddStringToObject(object, "category", def.advanced ? "advanced" : "base");
    // All conditions go into one array, in catalogue order, under the key that depend_any selects.
    if (!def.depends.empty()) {
        cJSON* depends =
            cJSON_AddArrayToObject(object, def.depend_any ? "depend_or" : "depend_and");
        for (const OptionCondition& condition : def.depends)
            cJSON_AddItemToArray(depends, cJSON_CreateString(ConditionText(condition).c_str()));
    }
    out = PrintJson(object);
    return true;
}

// Returns JZ_SCANNER_OK, an error, or a reload code asking the host to re-read options (other
// values changed) or image parameters (the requested int was adjusted).
int OptionSet::Set(int n, void* value, unsigned int len) {
    if (n < 1 || n >= Count()) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    int index = n - 1;
    const OptionDef& def = defs_[index];
    // Locked options refuse every write, buttons included, before the type is examined.
    if (locked_[index]) {
        Log(2, "option %d (%s) is locked", n, def.title.c_str());
        return JZ_SCANNER_ERR_ACCESS_DENIED;
    }
    switch (def.type) {
        case OptionType::Group:
            return JZ_SCANNER_ERR_INVALID_PARAMETER;
        case OptionType::Button:
            // Only the restore button does anything; other buttons succeed without effect.
            return def.name == opt::kRestore ? RestoreDefaults() : JZ_SCANNER_OK;
        case OptionType::Bool:
            // Any nonzero first byte means true; further bytes are ignored.
            if (!value || len < 1) return JZ_SCANNER_ERR_INVALID_PARAMETER;
            return SetValue(index, *static_cast<const uint8_t*>(value) != 0);
        case OptionType::Float: {
            double real = 0;
            if (!ReadReal(value, len, real)) return JZ_SCANNER_ERR_INVALID_PARAMETER;
            // Non-finite values are rejected here because NaN compares false against both bounds
            // and would otherwise pass the range test.
            if (!std::isfinite(real) || real < def.min || real > def.max)
                return JZ_SCANNER_ERR_OUT_OF_RANGE;
            return SetValue(index, real);
        }
        case OptionType::Int: {
            // The int32 is copied out with memcpy because the host buffer need not be aligned for
            // int32_t.
            if (!value || len < sizeof(int32_t)) return JZ_SCANNER_ERR_INVALID_PARAMETER;
            int32_t number = 0;
            std::memcpy(&number, value, sizeof number);
            // The -1 request is checked before the range test, so it works even when -1 lies below
            // min. It sets the feed mode through Assign, which skips the lock check and
            // ApplyDependents, and stores no count.
            if (def.name == opt::kScanCount && number == -1) {
                // -1 is how hosts ask for continuous scanning through the count.
                OptionValue old_mode = values_[Index(opt::kFeedMode)];
                Assign(Index(opt::kFeedMode), std::string(text::kContinuous));
                // Reload is asked for only when the feed mode actually changed; the scan count
                // keeps its previous value.
                return old_mode != values_[Index(opt::kFeedMode)] ? JZ_SCANNER_ERR_RELOAD_OPT_PARAM
                                                                  : JZ_SCANNER_OK;
            }
            if (number < def.min || number > def.max) return JZ_SCANNER_ERR_OUT_OF_RANGE;
            int32_t applied = number;
            if (def.name == opt::kResolution) {
                // Rounds half up to the step. The result can pass max (max 605 and request 605
                // give 610), so it is clamped back to max, which may itself be off the step.
                applied = (number + kResolutionStep / 2) / kResolutionStep * kResolutionStep;
                if (applied > def.max) applied = static_cast<int32_t>(def.max);
            }
            int result = SetValue(index, static_cast<int>(applied));
            // When rounding moved the value, the host's buffer receives the applied number so the
            // host sees what was stored. A reload-options result from SetValue takes precedence
            // over the image-parameter code.
            if (applied != number) {
                std::memcpy(value, &applied, sizeof applied);
                if (result == JZ_SCANNER_OK) result = JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM;
            }
            return result;
        }
        case OptionType::String: {
            if (!value) return JZ_SCANNER_ERR_INVALID_PARAMETER;
            const char* text = static_cast<const char*>(value);
            // strnlen stops at the first NUL or after len bytes, so the text need not be
            // terminated inside the buffer.
            std::string requested(text, strnlen(text, len));
            for (const std::string& entry : def.list)
                if (entry == requested) return SetValue(index, requested);
            return JZ_SCANNER_ERR_INVALID_PARAMETER;
        }
    }
    return JZ_SCANNER_ERR_INVALID_PARAMETER;
}

// Stores the value and reports whether it differed, so callers can combine several assignments
// into one reload decision.
bool OptionSet::Assign(int index, const OptionValue& value) {
    if (values_[index] == value) return false;
    values_[index] = value;
    return true;
}

int OptionSet::SetValue(int index, OptionValue value) {
    // The old value is kept before assignment because ApplyDependents needs it to tell whether the
    // paper really changed.
    OptionValue old_value = values_[index];
    Assign(index, value);
    return ApplyDependents(index, old_value);
}

// Changes the device makes to other settings when one changes, as the
// firmware does: noise reduction only exists for black-and-white, and a new
// paper resets a custom area to the whole sheet.
int OptionSet::ApplyDependents(int index, const OptionValue& old_value) {
    // The result is reload-options only when some other option changed; a change to the option
    // being set is not counted.
    const std::string& name = defs_[index].name;
    bool others_changed = false;
    // Any mode other than black-and-white forces noise reduction off; choosing black-and-white
    // leaves it as it is.
    if (name == opt::kMode && values_[index] != OptionValue(std::string(text::kBlackWhite)))
        others_changed = Assign(Index(opt::kNoise), false);
    // The area reset needs a real paper change with the custom area on. The std::get calls expect
    // the catalogue types, bool for the custom area and string for paper, and throw
    // std::bad_variant_access otherwise.
    if (name == opt::kPaper && old_value != values_[index] &&
        std::get<bool>(values_[Index(opt::kCustomArea)])) {
        PaperSize paper;
        // Paper names unknown to LookupPaper fall back to the maximum width and height, so the
        // area spans that whole size.
        if (!LookupPaper(std::get<std::string>(values_[index]), paper))
            paper = {"", kMaxWidthMm, kMaxHeightMm};
        others_changed |= Assign(Index(opt::kLeft), 0.0);
        others_changed |= Assign(Index(opt::kTop), 0.0);
        others_changed |= Assign(Index(opt::kRight), paper.width_mm);
        others_changed |= Assign(Index(opt::kBottom), paper.height_mm);
    }
    return others_changed ? JZ_SCANNER_ERR_RELOAD_OPT_PARAM : JZ_SCANNER_OK;
}

// Locked options are skipped, and ApplyDependents is not run, so the restored values are taken as
// they stand.
int OptionSet::RestoreDefaults() {
    bool changed = false;
    for (size_t i = 0; i < values_.size(); ++i)
        if (!locked_[i]) changed |= Assign(static_cast<int>(i), defaults_[i]);
    return changed ? JZ_SCANNER_ERR_RELOAD_OPT_PARAM : JZ_SCANNER_OK;
}

ScanSettings OptionSet::Settings() const {
    // Each value is read by internal name; every std::get expects the catalogue's type for that
    // option and throws std::bad_variant_access otherwise.
    auto text_of = [this](const char* name) { return std::get<std::string>(values_[Index(name)]); };
    auto int_of = [this](const char* name) { return std::get<int>(values_[Index(name)]); };
    auto bool_of = [this](const char* name) { return std::get<bool>(values_[Index(name)]); };
    auto real_of = [this](const char* name) { return std::get<double>(values_[Index(name)]); };

    ScanSettings settings;
    std::string mode = text_of(opt::kMode);
    // Unrecognised mode text falls back to colour.
    settings.color = mode == text::kGray         ? ColorMode::Gray
                     : mode == text::kBlackWhite ? ColorMode::BlackWhite
                     : mode == text::kAutoColor  ? ColorMode::Auto
                                                 : ColorMode::Color;
    settings.dpi = int_of(opt::kResolution);
    settings.paper = text_of(opt::kPaper);
    settings.custom_area = bool_of(opt::kCustomArea);
    settings.area_left = real_of(opt::kLeft);
    settings.area_top = real_of(opt::kTop);
    settings.area_right = real_of(opt::kRight);
    settings.area_bottom = real_of(opt::kBottom);
    std::string source = text_of(opt::kSource);
    // Unrecognised source text means duplex.
    settings.pages = source == text::kSimplex            ? PageMode::Simplex
                     : source == text::kSkipBlank        ? PageMode::SkipBlankGeneral
                     : source == text::kSkipBlankInvoice ? PageMode::SkipBlankInvoice
                     : source == text::kFolded           ? PageMode::Folded
                                                         : PageMode::Duplex;
    settings.blank_sensitivity = int_of(opt::kBlankSensitivity);
    settings.continuous = text_of(opt::kFeedMode) == text::kContinuous;
    settings.sheet_count = int_of(opt::kScanCount);
    std::string direction = text_of(opt::kOrientation);
    // "-90°" maps to 270 clockwise. Any other text yields -1, which the composer reads as turning
    // the image by the inverse of the side's content rotation.
    settings.orientation = direction == "90°"    ? 90
                           : direction == "180°" ? 180
                           : direction == "-90°" ? 270
                           : direction == "0°"   ? 0
                                                 : -1;
    settings.split = bool_of(opt::kSplit);
    settings.deskew = bool_of(opt::kDeskew);
    settings.noise_reduction = bool_of(opt::kNoise);
    settings.noise_size = int_of(opt::kNoiseSize);
    settings.bw_threshold = int_of(opt::kThreshold);
    settings.tone_curve = bool_of(opt::kToneCurve);
    settings.brightness = int_of(opt::kBrightness);
    settings.contrast = int_of(opt::kContrast);
    settings.gamma = real_of(opt::kGamma);
    settings.back_rotate_180 = bool_of(opt::kBackRotate);
    settings.double_feed_check = bool_of(opt::kDoubleFeed);
    return settings;
}

}  // namespace vscanner
