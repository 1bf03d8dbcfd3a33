/*
 * Runs the version-1 REST server as a LegacyServer capped at 64 connections; each accepted
 * connection becomes an HttpUser that takes over its socket and peer address.
 */
#include "v1/HttpServer.h"

#include "v1/HttpUser.h"

namespace ver_1 {

namespace {

// Browsers open six per origin.
constexpr size_t kMaxConnections = 64;

}  // namespace

HttpServer::HttpServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings)
    : LegacyServer(pump, manager, settings, kMaxConnections, "REST") {}

std::unique_ptr<WebUser> HttpServer::MakeUser(int32_t id, AcceptedConnection& connection) {
    return std::make_unique<HttpUser>(this, id, connection.peer_address, connection.peer_port,
                                      std::move(connection.socket));
}

}  // namespace ver_1
