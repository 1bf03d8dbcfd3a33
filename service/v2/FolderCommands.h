/*
 * Handlers that start and stop binding a folder.
 */
#pragma once

#include "v2/Command.h"

namespace ver_2 {

void HandleBindFolder(CommandContext& ctx);
void HandleStopBindFolder(CommandContext& ctx);

}  // namespace ver_2
