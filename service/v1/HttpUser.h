// One REST connection: requests are read on the connection thread (any
// number, one after another, Content-Length bodies), checked against the
// allowed origins and hosts, and posted; the service thread answers each in
// arrival order. A refused request is answered 403 and ends the connection.
#pragma once

#include <string>
#include <vector>

#include "core/net/HttpRequest.h"
#include "core/net/InputBacklog.h"
#include "core/net/WebServer.h"

namespace ver_1 {

class HttpServer;

class HttpUser : public WebUser {
  public:
    HttpUser(HttpServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
             Socket socket);
    ~HttpUser() override;

    void ThreadFunc() override;

    // Service thread: answers one request (or not, when no endpoint takes it).
    void HandleRequest(const HttpRequest& request, const std::vector<uint8_t>& body);
    // Service thread: a posted request of len body bytes was handled or dropped.
    void RequestDone(size_t len);

    // Writes a 200 response; an empty body sends the headers alone. False only
    // when the request had no version text (nothing is sent then).
    bool SendResponse(const HttpRequest& request, const std::string& body,
                      const std::string& content_type);

  private:
    bool OnReceived(const uint8_t* data, size_t len) override;
    bool WantsInput() const override { return !backlog_.Full(); }
    bool AwaitingService() const override { return backlog_.Pending(); }
    // Connection thread: checks and posts one complete request.
    void OnRequest(HttpRequest& request, std::vector<uint8_t>& body);

    HttpServer* http_server_;
    HttpRequestReader reader_;
    InputBacklog backlog_;
};

}  // namespace ver_1
