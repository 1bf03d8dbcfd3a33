/*
 * Handlers that set and read the global saving configuration.
 */
#pragma once

#include "v2/Command.h"

namespace ver_2 {

void HandleSetGlobalConfig(CommandContext& ctx);
void HandleGetGlobalConfig(CommandContext& ctx);

}  // namespace ver_2
