// What the two servers of protocol version 1 share: the legacy manager, the
// connection settings, and a bound on connections at once (more are closed
// at once, so a burst of idle sockets cannot take a thread each).
#pragma once

#include <cstddef>
#include <memory>

#include "core/net/WebServer.h"
#include "core/util/ConfigFiles.h"

namespace ver_1 {

class ManagerV1;

class LegacyServer : public WebServer {
  public:
    // what: the kind of connection, for the log.
    LegacyServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings,
                 size_t max_connections, const char* what);

    void OnAccept(AcceptedConnection& connection) final;

    ManagerV1* manager_v1() const { return manager_v1_; }
    const ConnectSettings& settings() const { return settings_; }

  protected:
    // Service thread: the user of a newly accepted connection.
    virtual std::unique_ptr<WebUser> MakeUser(int32_t id, AcceptedConnection& connection) = 0;

  private:
    ManagerV1* manager_v1_;
    ConnectSettings settings_;
    size_t max_connections_;
    const char* what_;
};

}  // namespace ver_1
