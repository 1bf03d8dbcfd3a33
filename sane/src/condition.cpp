/*
 * Parses one dependency condition (master number, comparator, operand) and evaluates conditions
 * against current option values. Values stay text: equality compares text exactly, while ranges
 * and orderings convert both sides with strtod. combine_conditions walks a list with any-of or
 * all-of short-circuiting and looks each master up in a ValueTable.
 */
#include "condition.h"

#include <cstdlib>

#include "log.h"
#include "value_table.h"

namespace jzsane {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(std::string_view text, size_t& i) {
    while (i < text.size() && is_blank(text[i])) ++i;
}

bool at(std::string_view text, size_t i, char c) { return i < text.size() && text[i] == c; }

// Without an end pointer, non-numeric text reads as 0, so "abc" > "-1" holds.
double number_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// After "==" or "!=": a "[lower,upper]" range or a plain value.
bool parse_operand(std::string_view text, size_t i, bool negated, depend_condition& out) {
    // A plain operand is the rest of the text, blanks included, so "5== 1" compares against " 1".
    if (!at(text, i, '[')) {
        out.comparator = negated ? Comparator::kNotEqual : Comparator::kEqual;
        out.value = std::string(text.substr(i));
        return true;
    }
    ++i;
    skip_blanks(text, i);
    // Blanks after '[' are skipped, but not those before ',' or ']'. "[10, 20 ]" gives bounds "10"
    // and " 20 ", which strtod still reads as 10 and 20.
    const size_t comma = text.find(',', i);
    if (comma == std::string_view::npos) return false;
    const size_t close = text.find(']', comma + 1);
    if (close == std::string_view::npos) return false;
    out.comparator = negated ? Comparator::kNotInRange : Comparator::kInRange;
    out.value = std::string(text.substr(i, comma - i));
    out.upper = std::string(text.substr(comma + 1, close - comma - 1));
    return true;
}

}  // namespace

std::optional<depend_condition> parse_condition(std::string_view text) {
    depend_condition out;
    size_t i = 0;
    skip_blanks(text, i);
    // A leading minus is skipped and dropped, so "-5==1" names master 5.
    if (at(text, i, '-')) ++i;
    long master = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits past 100000000 are consumed but no longer accumulate, which keeps the value
        // within int. Text without digits gives master 0.
        if (master < 100000000) master = master * 10 + (text[i] - '0');
        ++i;
    }
    out.master = static_cast<int>(master);
    skip_blanks(text, i);
    if (i >= text.size()) return std::nullopt;

    const char op = text[i];
    const bool followed_by_equal = at(text, i + 1, '=');
    switch (op) {
        case '=':
        case '!':
            if (!followed_by_equal || !parse_operand(text, i + 2, op == '!', out)) {
                return std::nullopt;
            }
            return out;
        case '>':
        case '<': {
            if (op == '>') {
                out.comparator =
                    followed_by_equal ? Comparator::kGreaterEqual : Comparator::kGreater;
            } else {
                out.comparator = followed_by_equal ? Comparator::kLessEqual : Comparator::kLess;
            }
            // The operand keeps its blanks; "5>= 3" compares against " 3", which strtod reads as
            // 3.
            out.value = std::string(text.substr(i + (followed_by_equal ? 2 : 1)));
            return out;
        }
        default:
            return std::nullopt;
    }
}

bool condition_holds(const depend_condition& c, const std::string& current) {
    switch (c.comparator) {
        case Comparator::kEqual:
            return current == c.value;
        case Comparator::kNotEqual:
            return current != c.value;
        case Comparator::kInRange:
        case Comparator::kNotInRange: {
            const double v = number_of(current);
            // Both bounds are exclusive: with "[10,20]", 10 and 20 are outside and 15 is inside.
            const bool inside = number_of(c.value) < v && v < number_of(c.upper);
            return c.comparator == Comparator::kInRange ? inside : !inside;
        }
        case Comparator::kGreater:
            return number_of(current) > number_of(c.value);
        case Comparator::kGreaterEqual:
            return number_of(current) >= number_of(c.value);
        case Comparator::kLess:
            return number_of(current) < number_of(c.value);
        case Comparator::kLessEqual:
            return number_of(current) <= number_of(c.value);
    }
    return false;
}

bool combine_conditions(Combiner combiner, std::span<const depend_condition> conditions,
                        const ValueTable& values) {
    for (const depend_condition& c : conditions) {
        const value_entry* entry = values.find(c.master);
        if (!entry) {
            log_printf(kLogWarning,
                       "option %d's current value is not found, other options depend it maybe in "
                       "wrong status.\n",
                       c.master);
            // Neither combiner decides on a missing master: any-of looks on,
            // all-of skips it.
            continue;
        }
        const bool holds = condition_holds(c, entry->current);
        if (combiner == Combiner::kAnyOf && holds) return true;
        if (combiner == Combiner::kAllOf && !holds) return false;
    }
    // When no condition decided, any-of gives false (an empty list included) and all-of gives
    // true.
    return combiner == Combiner::kAllOf;
}

}  // namespace jzsane
