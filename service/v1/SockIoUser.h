// One socket.io connection over the WebSocket transport: the upgrade request,
// the engine.io open packet and the socket.io connect, then frames. Engine.io
// pings are answered on the connection thread; "42" events are posted and
// run on the service thread ("scan", "stop"). Notices and pages reach it
// through the manager's receivers while it is the newest client.
//
// States: handshake -> frames -> ended (a failed handshake ends it silently;
// a refused origin or host is answered 403).
#pragma once

#include <string>
#include <vector>

#include "core/net/InputBacklog.h"
#include "core/websocket/WebSocketUser.h"
#include "v1/ManagerV1.h"

namespace ver_1 {

class SockIoServer;

class SockIoUser : public WebSocketUser, public LegacyEventReceiver, public LegacyImageReceiver {
  public:
    SockIoUser(SockIoServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
               Socket socket);
    ~SockIoUser() override;

    void ThreadFunc() override;

    // Service thread: one client message (a posted UserCommand).
    void HandleMessage(const uint8_t* bytes, size_t len);
    // Service thread: a posted message of len bytes was handled or dropped.
    void MessageDone(size_t len);
    bool SendText(const std::string& text) { return SendTextFrame(text.data(), text.size()); }

    // Backend threads, manager lock held: build the text and post it.
    void OnLegacyEvent(int code, const std::string& text, bool flag) override;
    void OnLegacyImage(const std::string& name, const std::string& data_url) override;

  private:
    bool WantsInput() const override { return !backlog_.Full(); }
    // Answers the upgrade request; false ends the connection silently.
    bool Handshake(const std::string& header) override;
    bool OnMessage(std::vector<uint8_t>&& message) override;
    void PostText(const std::string& text);

    SockIoServer* sockio_server_;
    InputBacklog backlog_;
};

}  // namespace ver_1
