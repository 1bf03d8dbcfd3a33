// The setting that picks the driver library hosts load.
#include "driver_choice.h"

#include <gtest/gtest.h>

namespace {

using scanner_selector::DriverLibraryPath;

// One lookup: the environment value, the configured value and the expected path, with the base
// directory fixed at "/lib/x/".
struct Choice {
    const char* env;
    const char* config;
    const char* path;  // empty: names no driver
};

// The environment wins over the configuration, and "sane" and "virtual" expand to a library under
// the base directory. Values containing a slash pass through unchanged. A bare file name or a
// wrongly cased keyword yields an empty path.
TEST(DriverChoice, EnvironmentThenConfigurationThenTheVirtualScanner) {
    const Choice cases[] = {
        {"", "", "/lib/x/libscanner-virtual.so"},
        {"sane", "", "/lib/x/libscanner-sane.so"},
        {"", "sane", "/lib/x/libscanner-sane.so"},
        {"virtual", "sane", "/lib/x/libscanner-virtual.so"},
        {"/opt/drv/libmaker.so", "", "/opt/drv/libmaker.so"},
        {"", "./libmaker.so", "./libmaker.so"},
        {"libmaker.so", "", ""},
        {"Sane", "", ""},
    };
    for (const Choice& c : cases)
        EXPECT_EQ(DriverLibraryPath(c.env, c.config, "/lib/x/"), c.path)
            << "env '" << c.env << "' config '" << c.config << "'";
}

}  // namespace
