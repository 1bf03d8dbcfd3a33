// The scan area for plain front ends. They select an area (or the whole
// range for a preview) by setting tl-x, tl-y, br-x and br-y and know nothing
// of the driver's custom-area switch, so the edges stay active and moving one
// turns the switch on.
#include <sane/saneopts.h>

#include <cstring>

#include "option_model.h"

namespace jzsane {
namespace {

constexpr const char* kEdges[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                                  SANE_NAME_SCAN_BR_Y};

}  // namespace

bool OptionModel::stays_active(const SANE_Option_Descriptor& d) const {
    if (!plain_front_end() || !d.name) return false;
    for (const char* edge : kEdges) {
        if (std::strcmp(edge, d.name) == 0) return true;
    }
    return false;
}

SANE_Int OptionModel::turn_on_custom_area(const open_device& device, int option) {
    const dependent_option* dependent = dependencies_.find(option);
    if (!dependent) return 0;
    // Setting a switch walks the dependency table; work on a copy.
    const std::vector<depend_condition> conditions = dependent->conditions;
    SANE_Int info = 0;
    for (const depend_condition& c : conditions) {
        if (c.comparator != Comparator::kEqual || c.value != "true") continue;
        const SANE_Option_Descriptor* switch_d = find_cached(device.name, c.master);
        if (!switch_d || switch_d->type != SANE_TYPE_BOOL) continue;
        const value_entry* current = value_table_.find(c.master);
        if (current && current->current == "true") continue;
        SANE_Word word = SANE_TRUE;
        SANE_Int switched = 0;
        if (set_value(device, c.master, SANE_ACTION_SET_VALUE, &word, &switched) ==
            SANE_STATUS_GOOD) {
            info |= switched | SANE_INFO_RELOAD_OPTIONS;
        }
    }
    return info;
}

}  // namespace jzsane
