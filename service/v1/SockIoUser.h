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

#include "core/net/HttpRequest.h"
#include "core/net/InputBacklog.h"
#include "core/net/WebServer.h"
#include "core/websocket/WebSocketFrames.h"
#include "v1/ManagerV1.h"

namespace ver_1 {

class SockIoServer;

class SockIoUser : public WebUser,
                   public LegacyEventReceiver,
                   public LegacyImageReceiver,
                   private FrameDecoder::Sink {
  public:
    SockIoUser(SockIoServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
               Socket socket);
    ~SockIoUser() override;

    void ThreadFunc() override;

    // Service thread: one client message (a posted UserCommand).
    void HandleMessage(const uint8_t* bytes, size_t len);
    // Service thread: a posted message of len bytes was handled or dropped.
    void MessageDone(size_t len);
    // Writes one text frame; false for an empty text or a broken connection.
    bool SendText(const std::string& text);

    // Backend threads, manager lock held: build the text and post it.
    void OnLegacyEvent(int code, const std::string& text, bool flag) override;
    void OnLegacyImage(const std::string& name, const std::string& data_url) override;

  private:
    bool OnReceived(const uint8_t* data, size_t len) override;
    bool WantsInput() const override { return !backlog_.Full(); }
    // Answers the upgrade request; false ends the connection silently.
    bool Handshake(const std::string& header);
    void PostText(const std::string& text);
    void OnPing() override;
    bool OnMessage(std::vector<uint8_t>&& message) override;
    void OnClose(uint16_t code) override;

    SockIoServer* sockio_server_;
    // Connection thread.
    HeaderBlockScanner scanner_;
    FrameDecoder decoder_;
    bool framing_ = false;
    InputBacklog backlog_;
};

}  // namespace ver_1
