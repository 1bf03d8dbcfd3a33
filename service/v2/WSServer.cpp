#include "v2/WSServer.h"

#include "v2/ManagerV2.h"
#include "v2/WSUser.h"

namespace ver_2 {

WSServer::WSServer(JzPump pump, ManagerV2* manager, const ConnectSettings& settings)
    : WebServer(pump, manager, settings.host), manager_v2_(manager), settings_(settings) {}

void WSServer::OnAccept(AcceptedConnection& connection) {
    if (!users().empty()) {
        connection.socket.Close();  // one client at a time
        return;
    }
    auto user = std::make_unique<WSUser>(this, TakeNextUserId(), connection.peer_address,
                                         connection.peer_port, std::move(connection.socket));
    manager_v2_->SetReceivers(user.get(), user.get());
    AddUser(std::move(user));  // a user whose thread did not start withdraws itself
}

}  // namespace ver_2
