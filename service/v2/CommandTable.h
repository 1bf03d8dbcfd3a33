#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "v2/Command.h"

namespace ver_2 {

using CommandHandler = void (*)(CommandContext&);

// The handler for a command name (exact bytes), or null for an unknown one.
CommandHandler FindCommand(std::string_view func);

// Runs one command message: JSON text (leading control characters and blanks
// skipped), then the handler its func names. Text that is not a JSON object
// with a known func gets no reply. A command whose names or text values are
// not valid UTF-8, or hold a NUL, is refused with -1 before its handler runs,
// and an iden of that kind is not echoed: no invalid text is stored or sent.
void DispatchCommand(const uint8_t* bytes, size_t len, ReplySink& reply, ManagerV2& manager);

}  // namespace ver_2
