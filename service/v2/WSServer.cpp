#include "v2/WSServer.h"

#include "v2/ManagerV2.h"
#include "v2/WSUser.h"

namespace ver_2 {

WSServer::WSServer(JzPump pump, ManagerV2* manager, const ConnectSettings& settings)
    : WebServer(pump, manager, settings.host, settings.limits),
      manager_v2_(manager),
      settings_(settings) {}

namespace {

// Connections still in their handshake (or being refused) beside the client;
// more are closed at once, so that a burst of idle sockets costs little.
constexpr size_t kMaxConnections = 16;

}  // namespace

void WSServer::OnAccept(AcceptedConnection& connection) {
    if (users().size() >= kMaxConnections) {
        JzBase_WriteInfo(8, "too many connections; closed one from %s:%u",
                         connection.peer_address.c_str(), connection.peer_port);
        connection.socket.Close();
        return;
    }
    auto user = std::make_unique<WSUser>(this, TakeNextUserId(), connection.peer_address,
                                         connection.peer_port, std::move(connection.socket));
    AddUser(std::move(user));
}

void WSServer::OnUpgraded(int32_t user_id) {
    auto* user = static_cast<WSUser*>(FindUser(user_id));
    if (!user) return;
    for (const auto& other : users()) {
        if (static_cast<WSUser*>(other.get())->active()) {
            user->Refuse();
            return;
        }
    }
    user->Activate();
    manager_v2_->SetReceivers(user, user);
}

}  // namespace ver_2
