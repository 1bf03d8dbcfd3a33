/*
 * Batch command handlers; the command table maps each command name to one of them through a
 * function pointer.
 */
#pragma once

#include "v2/Command.h"

namespace ver_2 {

void HandleGetBatchIdList(CommandContext& ctx);
void HandleOpenBatch(CommandContext& ctx);
void HandleDeleteBatch(CommandContext& ctx);
void HandleNewBatch(CommandContext& ctx);
void HandleGetCurrBatchId(CommandContext& ctx);
void HandleModifyBatchId(CommandContext& ctx);

}  // namespace ver_2
