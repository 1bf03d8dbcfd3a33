// The values SANE front ends know for the well-known options ("mode" lists
// "Color", "Gray", "Lineart"; "source" lists "Flatbed", "ADF", "ADF Duplex"),
// matched to the driver's own texts. Plain front ends see the standard texts;
// the driver, the value table and the dependency conditions keep the driver's.
#pragma once

#include <string>

#include "option_descriptor.h"

namespace jzsane {

// Shows the standard texts in a string option's list, with room for them in
// its value size.
void use_standard_values(DescriptorFields& fields);

// The standard text for a driver text of the named option; other texts (the
// driver's values without a standard counterpart) come back unchanged.
std::string standard_text(const char* option_name, const std::string& driver_text);

// The driver's text for a standard text of the named option; a driver text
// comes back unchanged, so a front end may still set the driver's own values.
std::string driver_text(const char* option_name, const std::string& text);

}  // namespace jzsane
