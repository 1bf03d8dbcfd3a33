// A connection that opens with an HTTP upgrade request (RFC 6455 section 4)
// and then speaks frames: the header block is read first, the subclass
// answers it, and the frames that follow are decoded into whole messages.
// Pings and the client's close are answered here (sections 5.5.2, 5.5.1).
//
// States: handshake -> frames -> closing -> ended. Bytes after the upgrade
// request in the same receive are frame bytes. A handshake that refuses with
// an answer (BeginClose) leaves only that answer to write.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/net/HttpRequest.h"
#include "core/net/WebServer.h"
#include "core/websocket/WebSocketFrames.h"

class WebSocketUser : public WebUser, protected FrameDecoder::Sink {
  public:
    WebSocketUser(WebServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
                  Socket socket, uint64_t max_message_bytes);

    // Any thread: writes one text frame; false for an empty text or a broken
    // connection.
    bool SendTextFrame(const char* text, size_t len);

  protected:
    // Connection thread: the upgrade was answered with 101; frames follow.
    void MarkUpgraded() { upgraded_ = true; }
    // Service thread, from a subclass destructor: an upgraded peer is told
    // that the service stops (RFC 6455 section 7.4.1), so a page sees a clean
    // close instead of a broken connection; waits for its answer at most the
    // close time-out.
    void SayServiceStopping();
    // Connection thread: the complete upgrade request. False ends the
    // connection at once; a refusal with an answer calls BeginClose and
    // returns true.
    virtual bool Handshake(const std::string& header) = 0;
    // Connection thread: a whole message; false ends the connection.
    bool OnMessage(std::vector<uint8_t>&& message) override = 0;

  private:
    bool OnReceived(const uint8_t* data, size_t len) final;
    void OnPing() override;
    void OnClose(uint16_t code) override;

    // Connection thread.
    HeaderBlockScanner scanner_;
    FrameDecoder decoder_;
    bool framing_ = false;
    std::atomic<bool> upgraded_{false};
};
