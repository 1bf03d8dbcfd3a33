#include "v1/SockIoServer.h"

#include "v1/ManagerV1.h"
#include "v1/SockIoUser.h"

namespace ver_1 {

namespace {

// Connections at once (clients and ones still in their handshake); more are
// closed at once.
constexpr size_t kMaxConnections = 16;

}  // namespace

SockIoServer::SockIoServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings)
    : WebServer(pump, manager, settings.host, settings.limits),
      manager_v1_(manager),
      settings_(settings) {}

void SockIoServer::OnAccept(AcceptedConnection& connection) {
    if (users().size() >= kMaxConnections) {
        JzBase_WriteInfo(8, "too many socket.io connections; closed one from %s:%u",
                         connection.peer_address.c_str(), connection.peer_port);
        connection.socket.Close();
        return;
    }
    AddUser(std::make_unique<SockIoUser>(this, TakeNextUserId(), connection.peer_address,
                                         connection.peer_port, std::move(connection.socket)));
}

void SockIoServer::OnUpgraded(int32_t user_id) {
    auto* user = static_cast<SockIoUser*>(FindUser(user_id));
    if (user) manager_v1_->SetReceivers(user, user);
}

}  // namespace ver_1
