/*
 * Drives one connection. OnReceived feeds bytes to the header scanner until the upgrade request is
 * complete and the subclass's Handshake has answered it, then hands the rest to the FrameDecoder.
 * The decoder calls back OnPing, OnClose and the subclass's OnMessage.
 */
#include "core/websocket/WebSocketUser.h"

WebSocketUser::WebSocketUser(WebServer* server, int32_t id, std::string peer_address,
                             uint16_t peer_port, Socket socket, uint64_t max_message_bytes)
    : WebUser(server, id, std::move(peer_address), peer_port, std::move(socket)),
      decoder_(max_message_bytes) {}

bool WebSocketUser::OnReceived(const uint8_t* data, size_t len) {
    size_t i = 0;
    while (!framing_ && i < len) {
        if (closing()) return true;  // refused: only the answer is left to write
        HeaderBlockScanner::Step step = scanner_.Feed(data[i++]);
        if (step == HeaderBlockScanner::Step::TooLarge) {
            JzBase_WriteInfo(8, "handshake header too large from %s:%u", peer_address().c_str(),
                             peer_port());
            return false;
        }
        if (step == HeaderBlockScanner::Step::Complete) {
            if (!Handshake(scanner_.block())) return false;
            scanner_.Reset();
            // framing_ turns on only when Handshake did not start a close, so after a refusal
            // later bytes stop at the closing() check and never reach the decoder.
            framing_ = !closing();
        }
    }
    // Bytes left in this buffer after the header block are frame bytes and go to the decoder in
    // the same call.
    if (framing_ && i < len && !decoder_.Feed(data + i, len - i, *this)) {
        JzBase_WriteInfo(8, "WebSocket connection %d (%s:%u) ended: %s", id(),
                         peer_address().c_str(), peer_port(), decoder_.error());
        return false;
    }
    return true;
}

void WebSocketUser::OnPing() {
    // 0x8A 0x00 is an unmasked FIN pong with an empty body; the decoder accepts only empty pings,
    // so there is nothing to echo.
    static const uint8_t kPong[2] = {0x8A, 0x00};
    Send(kPong, sizeof kPong);
}

void WebSocketUser::OnClose(uint16_t code) {
    // Answer with the same code (RFC 6455 section 5.5.1); when the close was
    // ours, this is the answer we waited for.
    std::vector<uint8_t> answer = CloseFrame(code, "");
    BeginClose(answer.data(), answer.size(), false);
    PeerClosed();
}

bool WebSocketUser::SendTextFrame(const char* text, size_t len) {
    // A null or empty text sends nothing and reports false.
    if (!text || len == 0) return false;
    uint8_t head[10];
    size_t head_len = WriteTextFrameHeader(len, head);
    return Send2(head, head_len, text, len);
}

void WebSocketUser::SayServiceStopping() {
    // A connection still in its handshake gets no close frame, since frames are spoken only after
    // the 101 answer.
    if (!upgraded_) return;
    std::vector<uint8_t> bye = CloseFrame(1001, "service stopping");
    BeginClose(bye.data(), bye.size(), true);
    JoinThread();
}
