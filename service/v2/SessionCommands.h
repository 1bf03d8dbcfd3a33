// Commands about the client's own connection.
#pragma once

#include "v2/Command.h"

namespace ver_2 {

// Switches the opt-in additions of this connection on or off: error_reason and
// page_details (booleans; an absent key keeps its setting). Replies with both
// settings as they now stand.
void HandleSetClientOptions(CommandContext& ctx);

}  // namespace ver_2
