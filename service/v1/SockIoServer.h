// The socket.io server of protocol version 1. The newest connection that
// completed an allowed handshake receives the manager's notices and pages.
#pragma once

#include "v1/LegacyServer.h"

namespace ver_1 {

class SockIoServer : public LegacyServer {
  public:
    SockIoServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings);

    // Service thread: the user completed an allowed handshake; it becomes the
    // receiver of notices and pages, replacing any earlier one.
    void OnUpgraded(int32_t user_id);

  private:
    std::unique_ptr<WebUser> MakeUser(int32_t id, AcceptedConnection& connection) override;
};

}  // namespace ver_1
