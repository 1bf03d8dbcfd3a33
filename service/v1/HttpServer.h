// The REST server of protocol version 1: any number of connections, each an
// HttpUser reading request after request.
#pragma once

#include "core/net/WebServer.h"
#include "core/util/ConfigFiles.h"

namespace ver_1 {

class ManagerV1;

class HttpServer : public WebServer {
  public:
    HttpServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings);

    void OnAccept(AcceptedConnection& connection) override;

    ManagerV1* manager_v1() const { return manager_v1_; }
    const ConnectSettings& settings() const { return settings_; }

  private:
    ManagerV1* manager_v1_;
    ConnectSettings settings_;
};

}  // namespace ver_1
