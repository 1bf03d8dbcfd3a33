// What each exported function of the object face does; the exported boundary
// only forwards here and keeps exceptions inside the library.
#pragma once

#include <cstdint>

#include "jzsane_face.h"

namespace jzsane::face {

int initialize_face();
int uninitialize_face();
bool scanner_online(uint32_t id);
int open_scanner_object(uint32_t id, ISaneInvoker** out);

}  // namespace jzsane::face
