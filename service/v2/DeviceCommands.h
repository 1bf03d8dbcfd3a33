/*
 * Device, device parameter and scan command handlers, each reached through a command table row and
 * answering with exactly one SendReply call per request.
 */
#pragma once

#include "v2/Command.h"

namespace ver_2 {

void HandleInitDevice(CommandContext& ctx);
void HandleDeinitDevice(CommandContext& ctx);
void HandleGetDeviceNameList(CommandContext& ctx);
void HandleOpenDevice(CommandContext& ctx);
void HandleCloseDevice(CommandContext& ctx);
void HandleGetCurrDeviceName(CommandContext& ctx);
void HandleGetDeviceParam(CommandContext& ctx);
void HandleSetDeviceParam(CommandContext& ctx);
void HandleResetDeviceParam(CommandContext& ctx);
void HandleStartScan(CommandContext& ctx);
void HandleStopScan(CommandContext& ctx);

}  // namespace ver_2
