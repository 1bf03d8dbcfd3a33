/*
 * Handlers that load, save and delete local files and clear the saved-files list.
 */
#pragma once

#include "v2/Command.h"

namespace ver_2 {

void HandleLoadLocalImage(CommandContext& ctx);
void HandleSaveLocalImage(CommandContext& ctx);
void HandleDeleteLocalFile(CommandContext& ctx);
void HandleClearGlobalFileSavePath(CommandContext& ctx);

}  // namespace ver_2
