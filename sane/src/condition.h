// Dependency conditions of the option JSON ("depend_or" / "depend_and"), e.g.
// "5==[10,20]" (open range), "5==双面" (exact text), "5!=0", "5>=3".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace jzsane {

class ValueTable;

enum class Comparator {
    kEqual,
    kNotEqual,
    kInRange,
    kNotInRange,
    kGreater,
    kGreaterEqual,
    kLess,
    kLessEqual
};

struct depend_condition {
    int master = 0;
    Comparator comparator = Comparator::kEqual;
    std::string value;  // the compared text, or the lower bound of a range
    std::string upper;  // the upper bound of a range
};

enum class Combiner { kAnyOf, kAllOf };

// None when the text is not a condition. Value texts are kept as written.
std::optional<depend_condition> parse_condition(std::string_view text);

bool condition_holds(const depend_condition& condition, const std::string& current);

// any-of: a master without a recorded value counts as false; all-of: such a
// condition is skipped.
bool combine_conditions(Combiner combiner, std::span<const depend_condition> conditions,
                        const ValueTable& values);

}  // namespace jzsane
