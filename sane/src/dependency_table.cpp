/*
 * Reads an option's dependency list from its JSON. Keeps the dependents with their last evaluated
 * activity, plus a sorted, duplicate-free list of every master that any condition names.
 */
#include "dependency_table.h"

#include <algorithm>

#include "json_ptr.h"
#include "value_table.h"

namespace jzsane {

bool dependent_option::refers_to(int master) const {
    return std::any_of(conditions.begin(), conditions.end(),
                       [master](const depend_condition& c) { return c.master == master; });
}

OptionDependencies read_dependencies(const cJSON* option) {
    OptionDependencies out;
    // When "depend_or" is absent the combiner becomes all-of even if "depend_and" is absent too.
    // The loop then sees a null list and yields no conditions.
    const cJSON* list = json_member(option, "depend_or");
    if (!list) {
        list = json_member(option, "depend_and");
        out.combiner = Combiner::kAllOf;
    }
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, list) {
        std::optional<depend_condition> condition = parse_condition(json_element_text(element));
        if (!condition) break;
        out.conditions.push_back(std::move(*condition));
    }
    return out;
}

bool DependencyTable::add(int option, OptionDependencies dependencies, const ValueTable& values) {
    for (const depend_condition& c : dependencies.conditions) {
        // Sorted insertion keeps master_list_ ordered without duplicates, which the binary search
        // in is_master relies on.
        auto it = std::lower_bound(master_list_.begin(), master_list_.end(), c.master);
        if (it == master_list_.end() || *it != c.master) master_list_.insert(it, c.master);
    }
    // An option without conditions is not stored and counts as active.
    if (dependencies.conditions.empty()) return true;
    const bool active = combine_conditions(dependencies.combiner, dependencies.conditions, values);
    dependents_.push_back(
        {option, active, std::move(dependencies.conditions), dependencies.combiner});
    return active;
}

bool DependencyTable::is_master(int option) const {
    return std::binary_search(master_list_.begin(), master_list_.end(), option);
}

dependent_option* DependencyTable::find(int option) {
    auto it = std::find_if(dependents_.begin(), dependents_.end(),
                           [option](const dependent_option& d) { return d.option == option; });
    return it == dependents_.end() ? nullptr : &*it;
}

void DependencyTable::clear() {
    dependents_.clear();
    master_list_.clear();
}

}  // namespace jzsane
