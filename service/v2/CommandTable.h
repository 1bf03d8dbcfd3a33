#pragma once

#include <string_view>

#include "v2/Command.h"

namespace ver_2 {

using CommandHandler = void (*)(CommandContext&);

// The handler for a command name (exact bytes), or null for an unknown one.
CommandHandler FindCommand(std::string_view func);

}  // namespace ver_2
