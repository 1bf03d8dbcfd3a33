// The current value of every option the backend has read, as text; the
// dependency conditions are evaluated against these texts.
#pragma once

#include <cjson/cJSON.h>

#include <string>
#include <vector>

namespace jzsane {

struct value_entry {
    int option = 0;
    std::string type;
    std::string current;
};

// "cur" as text: numbers "%d" for int types and "%f" otherwise, bools
// "true"/"false", strings as they are, null "null", anything else printed.
std::string current_value_text(const cJSON* cur, bool int_type);

class ValueTable {
  public:
    const value_entry* find(int option) const;
    // Reads "type" and "cur" of the option JSON. A new entry reports no
    // change; an existing one reports whether its text changed.
    bool record(int option, const cJSON* json);
    void set_current(int option, const std::string& text);
    void clear() { entries_.clear(); }

  private:
    std::vector<value_entry> entries_;
};

}  // namespace jzsane
