#pragma once

#include "JzBase.h"

// The service thread: chooses the protocol version, builds the manager and its
// servers and runs the pump on itself until the pump returns. param: the pump.
void ServiceThread(JzThread thread, void* param);
