#include "WSUser.h"

#include <sys/socket.h>

#include "WSServer.h"

namespace ver_2 {

WSUser::WSUser(WSServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
               Socket socket)
    : WebUser(server, id, std::move(peer_address), peer_port, std::move(socket)),
      ws_server_(server) {}

WSUser::~WSUser() { StopThread(); }

void WSUser::ThreadFunc() {
    JzBase_WriteInfo(8, "WSUser::ThreadFunc");
    char buf[2048];
    while (recv(socket_fd(), buf, sizeof buf, 0) > 0) {
    }
    PostDisconnect();
}

}  // namespace ver_2
