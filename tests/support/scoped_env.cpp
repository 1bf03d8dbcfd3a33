/*
 * Each Set or Unset first records the name's value before this object touched it, then changes the
 * environment. The destructor replays those records, setting each name back to its saved text or
 * unsetting it when there was none.
 */
#include "support/scoped_env.h"

#include <algorithm>
#include <cstdlib>

namespace testsupport {

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
}

void ScopedEnv::Remember(const std::string& name) {
    const bool known = std::any_of(saved_.begin(), saved_.end(),
                                   [&](const auto& entry) { return entry.first == name; });
    // A name already recorded keeps its first saved value, so a second change can't replace the
    // original with an intermediate one.
    if (known) return;
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace testsupport
