/*
 * Accepts connections for one protocol version 1 server. A connection is closed at once when the
 * number of users already reaches the bound given at construction; otherwise the subclass's
 * MakeUser builds its user under a fresh id.
 */
#include "v1/LegacyServer.h"

#include "v1/ManagerV1.h"

namespace ver_1 {

LegacyServer::LegacyServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings,
                           size_t max_connections, const char* what)
    : WebServer(pump, manager, settings.host, settings.limits),
      manager_v1_(manager),
      settings_(settings),
      max_connections_(max_connections),
      what_(what) {}

void LegacyServer::OnAccept(AcceptedConnection& connection) {
    // The count is taken before the new user is added, so at most max_connections_ users exist at
    // once.
    if (users().size() >= max_connections_) {
        JzBase_WriteInfo(8, "too many %s connections; closed one from %s:%u", what_,
                         connection.peer_address.c_str(), connection.peer_port);
        connection.socket.Close();
        return;
    }
    AddUser(MakeUser(TakeNextUserId(), connection));
}

}  // namespace ver_1
