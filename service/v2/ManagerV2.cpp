#include "ManagerV2.h"

namespace ver_2 {

ManagerV2::ManagerV2(JzPump pump) : pump_(pump) {}

ManagerV2::~ManagerV2() = default;

}  // namespace ver_2
