// One WebSocket client connection: the opening handshake (RFC 6455 section
// 4.2), then frames decoded into whole messages that are posted to the pump
// as commands. Replies and events are written as unmasked text frames.
//
// States: handshake -> frames -> closing -> ended. The connection thread
// only reads, answers pings and closes, and posts; commands run on the
// service thread. A connection becomes the client only when the service
// thread accepts it after its allowed handshake (WSServer::OnUpgraded).
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "core/net/InputBacklog.h"
#include "core/websocket/WebSocketUser.h"
#include "v2/Command.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

class WSServer;
class ManagerV2;

// The user is the receiver of the device and scanned-image events while it is
// connected, and the reply sink of the commands it sends.
class WSUser : public WebSocketUser,
               public DeviceEventReceiver,
               public ScannedImageReceiver,
               public ReplySink {
  public:
    WSUser(WSServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
           Socket socket);
    ~WSUser() override;

    void ThreadFunc() override;

    // Service thread: runs one command message.
    void HandleCommand(const uint8_t* bytes, size_t len);
    // Service thread: a posted command of len bytes was handled or dropped,
    // so the connection may read more.
    void CommandDone(size_t len);
    // Service thread: this connection is the client (events go to it).
    void Activate() { active_ = true; }
    bool active() const { return active_; }
    // Service thread: tells the peer that another client is connected and
    // closes the connection.
    void Refuse();
    // Writes one text frame; false for an empty text or a broken connection.
    bool SendText(const char* text, size_t len) override { return SendTextFrame(text, len); }
    // Any thread: copies the text and posts it to be sent by the service thread.
    bool PostText(const char* text, size_t len);

    void OnDeviceEvent(const ClientSession& session, DeviceEventKind kind, const std::string& text,
                       bool flag) override;
    void OnScannedImage(const ClientSession& session, const std::string& path, bool blank,
                        const ScannedPageInfo& page) override;

  private:
    void PostEvent(JsonPtr event);
    bool WantsInput() const override { return !backlog_.Full(); }
    // Answers the upgrade request (or refuses it); false ends the connection.
    bool Handshake(const std::string& header) override;
    // A command from the peer (connection thread).
    bool OnMessage(std::vector<uint8_t>&& message) override;

    WSServer* ws_server_;
    // Commands posted and not yet handled.
    InputBacklog backlog_;
    bool active_ = false;  // service thread
};

}  // namespace ver_2
