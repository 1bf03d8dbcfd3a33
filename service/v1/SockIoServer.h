// The socket.io server of protocol version 1. The newest connection that
// completed an allowed handshake receives the manager's notices and pages.
#pragma once

#include "core/net/WebServer.h"
#include "core/util/ConfigFiles.h"

namespace ver_1 {

class ManagerV1;

class SockIoServer : public WebServer {
  public:
    SockIoServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings);

    void OnAccept(AcceptedConnection& connection) override;
    // Service thread: the user completed an allowed handshake; it becomes the
    // receiver of notices and pages, replacing any earlier one.
    void OnUpgraded(int32_t user_id);

    ManagerV1* manager_v1() const { return manager_v1_; }
    const ConnectSettings& settings() const { return settings_; }

  private:
    ManagerV1* manager_v1_;
    ConnectSettings settings_;
};

}  // namespace ver_1
