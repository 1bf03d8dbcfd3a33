/*
 * OptionModel turns each driver setting's JSON into a SANE descriptor, caches it by device name
 * and option number, and keeps the setting's current value in value_table_ and its conditions in
 * dependencies_. A descriptor must be built through get_descriptor before set_value can find it;
 * otherwise the set is refused as unsupported. Every accepted set ends in propagate, which walks
 * the dependency table from the changed master and flips the inactive flag on cached descriptors.
 * create_extra_table creates extras_ before it builds any descriptor, so plain_front_end() already
 * holds while those descriptors are built.
 */
#include "option_model.h"

#include <algorithm>
#include <utility>

#include "json_ptr.h"
#include "log.h"
#include "option_json_reader.h"
#include "option_status_notice.h"
#include "standard_values.h"

namespace jzsane {

// Option 0 is built once and reused for every device; clear() leaves count_descriptor_ alone, so
// the same pointer stays valid across device closes.
const SANE_Option_Descriptor* OptionModel::option_count_descriptor() {
    if (!count_descriptor_) {
        DescriptorFields fields;
        fields.name = "option-count";
        fields.desc = "Number of options";
        fields.type = SANE_TYPE_INT;
        fields.size = sizeof(SANE_Word);
        fields.cap = SANE_CAP_SOFT_DETECT;
        count_descriptor_ = make_descriptor_block(fields);
    }
    return count_descriptor_.get();
}

// The cache is shared by all open devices, so a hit needs both the device name and the option
// number to match. The search is linear.
SANE_Option_Descriptor* OptionModel::find_cached(const std::string& device, int option) {
    for (cached_descriptor& c : descriptor_cache_) {
        if (c.option == option && c.device == device) return c.descriptor.get();
    }
    return nullptr;
}

// Any failure (empty text, unparsable JSON, missing fields) returns nullptr and caches nothing, so
// the next request for that option tries again.
const SANE_Option_Descriptor* OptionModel::build_descriptor(const open_device& device, int option) {
    const std::string text = read_option_json(device.driver_handle, option);
    if (text.empty()) return nullptr;
    const JsonPtr json = parse_json(text);
    if (!json) return nullptr;
    std::optional<DescriptorFields> fields = descriptor_fields_from_json(json.get());
    if (!fields) return nullptr;
    // Standard values are substituted before the block is made, so the cached descriptor already
    // shows them.
    if (plain_front_end()) use_standard_values(*fields);

    DescriptorBlock block = make_descriptor_block(*fields);
    // add() is always called, even for options that stays_active exempts, because the && only
    // short-circuits the second test. An option for which stays_active holds is never marked
    // inactive here.
    if (!dependencies_.add(option, read_dependencies(json.get()), value_table_) &&
        !stays_active(*block)) {
        block->cap |= SANE_CAP_INACTIVE;
    }
    // The pointer is taken before the block is moved into the cache entry, which owns it from then
    // on.
    SANE_Option_Descriptor* built = block.get();
    descriptor_cache_.push_back({device.name, option, std::move(block)});
    value_table_.record(option, json.get());
    return built;
}

const SANE_Option_Descriptor* OptionModel::get_descriptor(const open_device& device, int option) {
    if (!device.driver_handle) return nullptr;
    if (option == 0) {
        const SANE_Option_Descriptor* count = option_count_descriptor();
        log_printf(kLogInfo, "get_option_descriptor(0)\n");
        return count;
    }
    const SANE_Option_Descriptor* found = find_cached(device.name, option);
    if (!found) found = build_descriptor(device, option);
    // Only a number the driver could not describe is looked up as an extra option; a driver
    // descriptor that was found is offered to the extra table instead.
    if (!found && extras_) {
        const extra_option* extra = extras_->find(option);
        return extra ? extra->descriptor.get() : nullptr;
    }
    if (found && extras_) extras_->offer(found, option);
    return found;
}

int OptionModel::control(const open_device& device, int option, SANE_Action action, void* value,
                         SANE_Int* info) {
    if (!device.driver_handle) return SANE_STATUS_INVAL;
    switch (action) {
        case SANE_ACTION_GET_VALUE:
            if (!value) return SANE_STATUS_INVAL;
            if (info) *info = 0;
            return get_value(device, option, value);
        case SANE_ACTION_SET_VALUE:
        case SANE_ACTION_SET_AUTO:
            return set_value(device, option, action, value, info);
        default:
            return SANE_STATUS_INVAL;
    }
}

// Breadth-first walk. Example: master A is active, B depends on A and C depends on B. A change to
// A that fails B's conditions makes B inactive, sends a notice and queues B. When B is processed,
// C's activity becomes false because B is inactive, so C is queued too, and the result is
// SANE_INFO_RELOAD_OPTIONS.
SANE_Int OptionModel::propagate(const open_device& device, int master, const std::string& text) {
    value_table_.set_current(master, text);
    if (!dependencies_.is_master(master)) return 0;

    const dependent_option* master_entry = dependencies_.find(master);
    // A master that is not itself a dependent counts as active.
    std::vector<std::pair<int, bool>> work{{master, master_entry ? master_entry->active : true}};
    for (size_t i = 0; i < work.size(); ++i) {
        const auto [x, x_active] = work[i];
        for (dependent_option& d : dependencies_.dependents()) {
            if (d.option == x || !d.refers_to(x)) continue;
            const bool active =
                x_active && combine_conditions(d.combiner, d.conditions, value_table_);
            // Dependents whose activity did not change get no notice and are not queued, which is
            // what ends the walk.
            if (active == d.active) continue;
            d.active = active;
            SANE_Option_Descriptor* cached = find_cached(device.name, d.option);
            // An option not yet described keeps its new activity only in the dependency table: no
            // notice is sent and it is not added to the walk.
            if (!cached) continue;
            if (active || stays_active(*cached)) {
                cached->cap &= ~SANE_CAP_INACTIVE;
            } else {
                cached->cap |= SANE_CAP_INACTIVE;
            }
            send_option_status_notice(device.driver_handle, d, value_table_);
            // Queuing each option at most once keeps cyclic dependencies from looping.
            const bool listed = std::any_of(work.begin(), work.end(),
                                            [&d](const auto& w) { return w.first == d.option; });
            if (!listed) work.emplace_back(d.option, active);
        }
    }
    return work.size() > 1 ? SANE_INFO_RELOAD_OPTIONS : 0;
}

// Only settings whose JSON has a "type" are recorded. Options whose recorded value changed are
// collected first and propagated only after every setting has been re-read, so each condition sees
// the fresh values.
void OptionModel::reload(const open_device& device) {
    const int count = read_option_count(device.driver_handle);
    std::vector<std::pair<int, std::string>> changed;
    for (int option = 1; option < count; ++option) {
        const std::string text = read_option_json(device.driver_handle, option);
        const JsonPtr json = parse_json(text);
        if (!json_string(json.get(), "type")) continue;
        if (value_table_.record(option, json.get())) {
            changed.emplace_back(option, value_table_.find(option)->current);
        }
    }
    for (const auto& [option, text] : changed) propagate(device, option, text);
}

void OptionModel::create_extra_table(const open_device& device) {
    const int driver_count = read_option_count(device.driver_handle);
    extras_ = std::make_unique<ExtraOptionTable>(driver_count);
    for (int option = 1; option < driver_count; ++option) get_descriptor(device, option);
}

// Every device's cached descriptors go at once; the pointers handed out for them become invalid.
void OptionModel::clear() {
    descriptor_cache_.clear();
    value_table_.clear();
    dependencies_.clear();
    extras_.reset();
}

}  // namespace jzsane
