/*
 * Checks that ScopedEnv returns a variable that was set and one that was unset to those states,
 * even after each was changed twice.
 */
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Value(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as "<unset>" so it can be told apart from one set to an empty
    // string.
    return value ? value : "<unset>";
}

// A name changed twice goes back to its value before the first change.
TEST(ScopedEnvTest, PutsEveryNameBackAsItWas) {
    setenv("SCOPED_ENV_SET", "before", 1);
    unsetenv("SCOPED_ENV_UNSET");
    {
        testsupport::ScopedEnv env;
        env.Set("SCOPED_ENV_SET", "first");
        env.Unset("SCOPED_ENV_SET");
        env.Set("SCOPED_ENV_UNSET", "first");
        env.Set("SCOPED_ENV_UNSET", "second");
        EXPECT_EQ(Value("SCOPED_ENV_SET"), "<unset>");
        EXPECT_EQ(Value("SCOPED_ENV_UNSET"), "second");
    }
    EXPECT_EQ(Value("SCOPED_ENV_SET"), "before");
    EXPECT_EQ(Value("SCOPED_ENV_UNSET"), "<unset>");
    // Removes the variable the test itself set before the scope.
    unsetenv("SCOPED_ENV_SET");
}

}  // namespace
