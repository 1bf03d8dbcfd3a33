// The REST server of protocol version 1: each connection an HttpUser reading
// request after request.
#pragma once

#include "v1/LegacyServer.h"

namespace ver_1 {

class HttpServer : public LegacyServer {
  public:
    HttpServer(JzPump pump, ManagerV1* manager, const ConnectSettings& settings);

  private:
    std::unique_ptr<WebUser> MakeUser(int32_t id, AcceptedConnection& connection) override;
};

}  // namespace ver_1
