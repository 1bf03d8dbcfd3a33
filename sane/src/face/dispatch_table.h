// Which scanner object receives the events of which open device. Deliveries
// come from the driver's threads under callback_lock and then take
// dispatch_lock (always in that order), so an object that leaves the table
// never has a delivery running into it afterwards.
#pragma once

#include <sane/sane.h>

namespace jzsane::face {

class scanner;

// Adds the pair, or gives an existing handle its new object.
void dispatch_add(SANE_Handle handle, scanner* object);
void dispatch_remove(const scanner* object);
// The event callback of the object face; 0 when no object has the handle.
int dispatch_event(SANE_Handle handle, int event, void* data, unsigned int* len, void* param);

}  // namespace jzsane::face
