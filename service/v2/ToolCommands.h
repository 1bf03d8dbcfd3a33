// The image tool commands: one handler per tool, shared by its addressing
// forms; the command table row tells each handler how its images are named.
#pragma once

#include "v2/Command.h"

namespace ver_2 {

void HandleMergeImage(CommandContext& ctx);
void HandleMakeMultiImage(CommandContext& ctx);
void HandleMakeZipFile(CommandContext& ctx);
void HandleSplitImage(CommandContext& ctx);
void HandleImageDeskew(CommandContext& ctx);
void HandleImageAddWatermark(CommandContext& ctx);
void HandleImageDecontamination(CommandContext& ctx);
void HandleImageDirectionCorrect(CommandContext& ctx);
void HandleImageClip(CommandContext& ctx);

}  // namespace ver_2
