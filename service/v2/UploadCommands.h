/*
 * Declares the three upload command handlers, each serving one request's context.
 */
#pragma once

#include "v2/Command.h"

namespace ver_2 {

void HandleUploadImage(CommandContext& ctx);
void HandleUploadLocalFile(CommandContext& ctx);
void HandleUploadImageBase64(CommandContext& ctx);

}  // namespace ver_2
