// The pump handler of protocol version 1.
#pragma once

#include "JzBase.h"

void OnPumpMessageV1(JzPump pump, const JzMsg* msg, void* param);
