// One WebSocket client connection.
#pragma once

#include "WebServer.h"

namespace ver_2 {

class WSServer;

class WSUser : public WebUser {
public:
    WSUser(WSServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
           Socket socket);
    ~WSUser() override;

    void ThreadFunc() override;

private:
    WSServer* ws_server_;
};

}  // namespace ver_2
