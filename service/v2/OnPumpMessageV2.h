#pragma once

#include "JzBase.h"

// The pump handler of protocol version 2; runs on the service thread only.
void OnPumpMessageV2(JzPump pump, const JzMsg* msg, void* param);
