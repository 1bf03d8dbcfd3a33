/*
 * Socket.io server on LegacyServer, capped at 16 connections. Makes a SockIoUser per connection;
 * an upgraded user becomes the manager's receiver.
 */
#include "v1/SockIoServer.h"

#include "v1/ManagerV1.h"
#include "v1/SockIoUser.h"

namespace ver_1 {

namespace {

// Clients and connections still in their handshake.
constexpr size_t kMaxConnections = 16;

}  // namespace

SockIoServer::SockIoServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings)
    : LegacyServer(pump, manager, settings, kMaxConnections, "socket.io") {}

std::unique_ptr<WebUser> SockIoServer::MakeUser(int32_t id, AcceptedConnection& connection) {
    return std::make_unique<SockIoUser>(this, id, connection.peer_address, connection.peer_port,
                                        std::move(connection.socket));
}

void SockIoServer::OnUpgraded(int32_t user_id) {
    auto* user = static_cast<SockIoUser*>(FindUser(user_id));
    // A user removed before its upgrade is handled is not found; the receivers stay unchanged.
    if (user) manager_v1()->SetReceivers(user, user);
}

}  // namespace ver_1
