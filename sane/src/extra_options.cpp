/*
 * Builds the SANE-side extra options that stand for the driver's scan-pages and paper-size
 * settings, and converts their values in both directions. offer is called for each driver
 * descriptor the host reads, and a matching title adds its extras once, numbered in the order they
 * are added. to_driver_text turns a SANE word into the driver's text, remembering the last width
 * and height so one dimension can be set at a time. from_driver_text reads both sizes back from
 * the paper table. default_word parses the definition's default text.
 */
#include "extra_options.h"

#include <cstdlib>
#include <cstring>

#include "log.h"
#include "paper_table.h"

namespace jzsane {
namespace {

constexpr const char* kSimplex = "单面";
constexpr const char* kDuplex = "双面";
// The size reported when the driver's paper name is not a known paper.
constexpr unsigned kUnknownPaperWidth = 2338;
constexpr unsigned kUnknownPaperHeight = 3307;
constexpr SANE_Int kExtraOptionCap =
    SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT | SANE_CAP_AUTOMATIC;

struct ExtraDefinition {
    ExtraKind kind;
    const char* name;
    const char* title;
    const char* desc;
    SANE_Value_Type type;
    SANE_Unit unit;
    const char* default_value;
};

// Indexed by ExtraKind's value through definition_of, so entries must stay in enum order: duplex
// 0, width 1, height 2.
constexpr ExtraDefinition kDefinitions[] = {
    {ExtraKind::kDuplex, "duplex", "Duplex", "set page to be simplex or duplex", SANE_TYPE_BOOL,
     SANE_UNIT_NONE, "true"},
    {ExtraKind::kPageWidth, "page-width", "Page Width", "set page width", SANE_TYPE_INT,
     SANE_UNIT_MM, "210"},
    {ExtraKind::kPageHeight, "page-height", "Page Height", "set page height", SANE_TYPE_INT,
     SANE_UNIT_MM, "297"},
};

const ExtraDefinition& definition_of(ExtraKind kind) {
    return kDefinitions[static_cast<int>(kind)];
}

}  // namespace

void ExtraOptionTable::offer(const SANE_Option_Descriptor* driver, int driver_option) {
    if (!driver || !driver->title) return;
    // Titles are compared exactly; any other driver option adds nothing.
    if (std::strcmp(driver->title, kScanPagesTitle) == 0) {
        add(ExtraKind::kDuplex, driver, driver_option);
    } else if (std::strcmp(driver->title, kPaperSizeTitle) == 0) {
        add(ExtraKind::kPageWidth, driver, driver_option);
        // Both dimensions map onto the same driver option and driver descriptor.
        add(ExtraKind::kPageHeight, driver, driver_option);
    }
}

bool ExtraOptionTable::has(ExtraKind kind) const {
    for (const extra_option& e : entries_) {
        if (e.kind == kind) return true;
    }
    return false;
}

void ExtraOptionTable::add(ExtraKind kind, const SANE_Option_Descriptor* driver,
                           int driver_option) {
    // Makes repeated offers of the same driver option no-ops, so each kind exists at most once.
    if (has(kind)) return;
    const ExtraDefinition& def = definition_of(kind);
    DescriptorFields fields;
    fields.name = def.name;
    fields.title = def.title;
    fields.desc = def.desc;
    fields.type = def.type;
    fields.unit = def.unit;
    // One word suffices for the boolean and for the integer sizes alike.
    fields.size = sizeof(SANE_Word);
    fields.cap = kExtraOptionCap;
    extra_option entry;
    entry.descriptor = make_descriptor_block(fields);
    // Numbers follow the driver's options in order of addition. With driver_count_ 40, the first
    // extra added is 40 and the next 41, whichever kind comes first.
    entry.option = driver_count_ + static_cast<int>(entries_.size());
    entry.driver_descriptor = driver;
    entry.driver_option = driver_option;
    entry.default_value = def.default_value;
    entry.kind = kind;
    entries_.push_back(std::move(entry));
}

const extra_option* ExtraOptionTable::find(int option) const {
    for (const extra_option& e : entries_) {
        if (e.option == option) return &e;
    }
    return nullptr;
}

std::string ExtraOptionTable::to_driver_text(const extra_option& extra, SANE_Word value) {
    // Only the word 1 selects the duplex text; any other value gives simplex.
    if (extra.kind == ExtraKind::kDuplex) return value == 1 ? kDuplex : kSimplex;
    if (extra.kind == ExtraKind::kPageWidth) {
        // Only one dimension changes per set, and the other keeps its remembered value. With
        // 210×297 remembered, setting width 297 matches 297×297.
        width_mm_ = static_cast<unsigned>(value);
    } else {
        height_mm_ = static_cast<unsigned>(value);
    }
    const char* paper = match_paper(width_mm_, height_mm_);
    log_printf(kLogInfo, "match paper(%u * %u) to '%s'\n", width_mm_, height_mm_, paper);
    return paper;
}

SANE_Word ExtraOptionTable::from_driver_text(const extra_option& extra, const std::string& text) {
    // Any text other than the simplex text reads as duplex (1).
    if (extra.kind == ExtraKind::kDuplex) return text == kSimplex ? 0 : 1;
    // Reading either dimension refreshes both remembered sizes, so later sets start from the
    // driver's current paper.
    if (const paper_size* paper = find_paper(text)) {
        width_mm_ = paper->width;
        height_mm_ = paper->height;
    } else {
        // An unlisted paper name gives this fixed size for both dimensions.
        width_mm_ = kUnknownPaperWidth;
        height_mm_ = kUnknownPaperHeight;
    }
    return static_cast<SANE_Word>(extra.kind == ExtraKind::kPageWidth ? width_mm_ : height_mm_);
}

SANE_Word ExtraOptionTable::default_word(const extra_option& extra) {
    // Duplex default is 1 only for the exact text "true". Sizes parse with atoi, which gives 0 for
    // a non-numeric text.
    if (extra.kind == ExtraKind::kDuplex) return extra.default_value == "true" ? 1 : 0;
    return static_cast<SANE_Word>(std::atoi(extra.default_value.c_str()));
}

}  // namespace jzsane
