// The protocol version 2 manager: global configuration, batch store, device
// and scan state. Lives on the service thread; the SANE event callback reaches
// it from the backend's threads under the manager lock.
#pragma once

#include "JzBase.h"
#include "JzLockGuard.h"
#include "Manager.h"

namespace ver_2 {

class ManagerV2 : public Manager {
public:
    explicit ManagerV2(JzPump pump);
    ~ManagerV2() override;

    JzPump pump() const { return pump_; }
    JzLock lock() const { return lock_.get(); }

private:
    JzPump pump_;
    JzLockOwner lock_;
};

}  // namespace ver_2
