/*
 * Handlers for the current batch's image list: reading thumbnails, the count and single images,
 * and inserting, retagging, deleting, replacing, moving, exchanging and book-sorting images.
 */
#pragma once

#include "v2/Command.h"

namespace ver_2 {

void HandleGetImageThumbnailList(CommandContext& ctx);
void HandleGetImageCount(CommandContext& ctx);
void HandleLoadImage(CommandContext& ctx);
void HandleSaveImage(CommandContext& ctx);
void HandleInsertLocalImage(CommandContext& ctx);
void HandleInsertImage(CommandContext& ctx);
void HandleModifyImageTag(CommandContext& ctx);
void HandleDeleteImage(CommandContext& ctx);
void HandleClearImageList(CommandContext& ctx);
void HandleModifyImage(CommandContext& ctx);
void HandleModifyImageByLocal(CommandContext& ctx);
void HandleMoveImage(CommandContext& ctx);
void HandleExchangeImage(CommandContext& ctx);
void HandleImageBookSort(CommandContext& ctx);

}  // namespace ver_2
