// The WebSocket server of protocol version 2: at most one client at a time.
// Every connection gets a WSUser that reads its opening handshake; only one
// that completes an allowed handshake can become the client, so an idle or
// refused connection never holds the client slot.
#pragma once

#include "core/net/WebServer.h"
#include "core/util/ConfigFiles.h"

namespace ver_2 {

class ManagerV2;

class WSServer : public WebServer {
  public:
    WSServer(JzPump pump, ManagerV2* manager, const ConnectSettings& settings);

    void OnAccept(AcceptedConnection& connection) override;
    // Service thread: the user completed an allowed handshake; it becomes
    // the client unless another one is connected.
    void OnUpgraded(int32_t user_id);

    ManagerV2* manager_v2() const { return manager_v2_; }
    const ConnectSettings& settings() const { return settings_; }

  private:
    ManagerV2* manager_v2_;
    ConnectSettings settings_;
};

}  // namespace ver_2
