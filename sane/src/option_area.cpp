// The scan area for plain front ends. They select an area (or a preview
// region) by setting tl-x, tl-y, br-x and br-y and know nothing of the
// driver's custom-area switch, so the edges stay settable and the switch
// follows them.
#include <sane/saneopts.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "option_model.h"

namespace jzsane {
namespace {

struct area_edge {
    const char* name;
    bool at_minimum;  // the whole range starts (true) or ends (false) at this edge
};

constexpr area_edge kEdges[] = {
    {SANE_NAME_SCAN_TL_X, true},
    {SANE_NAME_SCAN_TL_Y, true},
    {SANE_NAME_SCAN_BR_X, false},
    {SANE_NAME_SCAN_BR_Y, false},
};

// Values travel as "%f" texts of FIXED words: closer than this is equal.
constexpr double kSameEdgeMm = 1e-3;

const area_edge* edge_named(const char* name) {
    for (const area_edge& e : kEdges) {
        if (std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

double range_end(const SANE_Option_Descriptor& d, bool minimum) {
    const SANE_Word word = minimum ? d.constraint.range->min : d.constraint.range->max;
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : word;
}

}  // namespace

bool OptionModel::stays_active(const SANE_Option_Descriptor& d) const {
    return plain_front_end() && d.name && edge_named(d.name);
}

bool OptionModel::area_is_whole_range(const std::string& device) const {
    for (const cached_descriptor& c : descriptor_cache_) {
        const SANE_Option_Descriptor& d = *c.descriptor;
        const area_edge* edge = c.device == device ? edge_named(d.name) : nullptr;
        if (!edge || d.constraint_type != SANE_CONSTRAINT_RANGE) continue;
        const value_entry* value = value_table_.find(c.option);
        if (!value) continue;
        const double at = std::atof(value->current.c_str());
        if (std::fabs(at - range_end(d, edge->at_minimum)) > kSameEdgeMm) return false;
    }
    return true;
}

SANE_Int OptionModel::match_custom_area(const open_device& device, int option) {
    const dependent_option* dependent = dependencies_.find(option);
    if (!dependent) return 0;
    const bool on = !area_is_whole_range(device.name);
    // Setting a switch walks the dependency table; work on a copy.
    const std::vector<depend_condition> conditions = dependent->conditions;
    SANE_Int info = 0;
    for (const depend_condition& c : conditions) {
        if (c.comparator != Comparator::kEqual || c.value != "true") continue;
        const SANE_Option_Descriptor* switch_d = find_cached(device.name, c.master);
        if (!switch_d || switch_d->type != SANE_TYPE_BOOL) continue;
        const value_entry* current = value_table_.find(c.master);
        if (current && (current->current == "true") == on) continue;
        SANE_Word word = on ? SANE_TRUE : SANE_FALSE;
        SANE_Int switched = 0;
        if (set_value(device, c.master, SANE_ACTION_SET_VALUE, &word, &switched) ==
            SANE_STATUS_GOOD) {
            info |= switched | SANE_INFO_RELOAD_OPTIONS;
        }
    }
    return info;
}

}  // namespace jzsane
