// The protocol version 2 manager: global configuration, batch store, device
// and scan state. Lives on the service thread; the SANE event callback reaches
// it from the backend's threads under the manager lock.
//
// Operations return 0 or -1; their error text output starts as "错误" and is
// cleared on success.
#pragma once

#include <string>

#include "GlobalConfig.h"
#include "JzBase.h"
#include "JzLockGuard.h"
#include "Manager.h"

namespace ver_2 {

// The generic error text, in the system code page.
const std::string& ErrorText();

class ManagerV2 : public Manager {
public:
    explicit ManagerV2(JzPump pump);
    ~ManagerV2() override;

    JzPump pump() const { return pump_; }
    JzLock lock() const { return lock_.get(); }

    // Validates every member selected by mask ("参数错误" when one is not
    // allowed, and nothing changes), then stores and writes each.
    int SetGlobalConfig(const GlobalConfig& values, unsigned mask, std::string* err);
    GlobalConfig global_config() const;

private:
    JzPump pump_;
    JzLockOwner lock_;
    GlobalConfig config_;
};

}  // namespace ver_2
