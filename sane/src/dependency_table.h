// Which options depend on which: the dependents in build order and the sorted
// list of every option some condition refers to.
#pragma once

#include <cjson/cJSON.h>

#include <vector>

#include "condition.h"

namespace jzsane {

class ValueTable;

struct dependent_option {
    int option = 0;
    bool active = true;
    std::vector<depend_condition> conditions;
    Combiner combiner = Combiner::kAnyOf;

    bool refers_to(int master) const;
};

struct OptionDependencies {
    Combiner combiner = Combiner::kAnyOf;
    std::vector<depend_condition> conditions;
};

// "depend_or" wins over "depend_and"; parsing stops at the first element that
// is not a condition, keeping those before it.
OptionDependencies read_dependencies(const cJSON* option);

class DependencyTable {
  public:
    // Registers the masters and, when there is a condition, the dependent with
    // its activity evaluated now. Returns that activity (true without one).
    bool add(int option, OptionDependencies dependencies, const ValueTable& values);
    bool is_master(int option) const;
    dependent_option* find(int option);
    std::vector<dependent_option>& dependents() { return dependents_; }
    void clear();

  private:
    std::vector<dependent_option> dependents_;
    std::vector<int> master_list_;
};

}  // namespace jzsane
