#include "v1/HttpServer.h"

#include "v1/HttpUser.h"
#include "v1/ManagerV1.h"

namespace ver_1 {

namespace {

// Connections at once; more are closed at once, so a burst of idle sockets
// cannot take a thread each without end. Browsers open six per origin.
constexpr size_t kMaxConnections = 64;

}  // namespace

HttpServer::HttpServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings)
    : WebServer(pump, manager, settings.host, settings.limits),
      manager_v1_(manager),
      settings_(settings) {}

void HttpServer::OnAccept(AcceptedConnection& connection) {
    if (users().size() >= kMaxConnections) {
        JzBase_WriteInfo(8, "too many REST connections; closed one from %s:%u",
                         connection.peer_address.c_str(), connection.peer_port);
        connection.socket.Close();
        return;
    }
    AddUser(std::make_unique<HttpUser>(this, TakeNextUserId(), connection.peer_address,
                                       connection.peer_port, std::move(connection.socket)));
}

}  // namespace ver_1
