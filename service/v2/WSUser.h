// One WebSocket client connection: the opening handshake (RFC 6455 section
// 4.2), then frames decoded into whole messages that are posted to the pump
// as commands. Replies and events are written as unmasked text frames.
//
// States: handshake -> frames -> ended. The connection thread only reads,
// answers pings and posts; commands run on the service thread.
#pragma once

#include <optional>
#include <string>

#include "core/net/WebServer.h"
#include "v2/Command.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

class WSServer;
class ManagerV2;

// The user is the receiver of the device and scanned-image events while it is
// connected, and the reply sink of the commands it sends.
class WSUser : public WebUser,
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
    // Writes one text frame; false for an empty text or a broken connection.
    bool SendText(const char* text, size_t len) override;
    // Any thread: copies the text and posts it to be sent by the service thread.
    bool PostText(const char* text, size_t len);

    void OnDeviceEvent(const ClientSession& session, DeviceEventKind kind, const std::string& text,
                       bool flag) override;
    void OnScannedImage(const ClientSession& session, const std::string& path, bool blank) override;

  private:
    void PostEvent(JsonPtr event);
    // Handshake, then frames, until the peer closes or breaks the protocol.
    void ReadUntilEnd();
    // Answers the upgrade request; false ends the connection.
    bool Handshake(const std::string& header);

    WSServer* ws_server_;
};

}  // namespace ver_2
