// RFC 6455 framing as this service speaks it: client frames must be masked
// (section 5.3), control frames must be unfragmented (5.5), and messages are
// passed on whole. Every violation ends the connection without a close frame;
// a close frame from the client is reported so that it can be answered (5.5.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes the header of one unmasked FIN text frame (section 5.2) for a payload
// of n bytes; returns its length (2, 4 or 10).
size_t WriteTextFrameHeader(uint64_t n, uint8_t out[10]);

// A close frame (section 5.5.1) with a status code and a short reason (at most
// 123 bytes, cut there). Code 1005 ("no status") gives an empty body.
std::vector<uint8_t> CloseFrame(uint16_t code, const std::string& reason);

// "Sec-WebSocket-Accept" value for a "Sec-WebSocket-Key" (section 4.2.2).
std::string WebSocketAccept(const std::string& key);

// The server's answer to an upgrade request with this key (section 4.2.2).
// Clients in the field read the accept header without a space after the colon.
std::string SwitchingProtocolsResponse(const std::string& key);

class FrameDecoder {
  public:
    class Sink {
      public:
        virtual ~Sink() = default;
        // A masked empty ping arrived; answer with a pong.
        virtual void OnPing() = 0;
        // A complete message (FIN) arrived; false ends the connection.
        virtual bool OnMessage(std::vector<uint8_t>&& message) = 0;
        // The client's close frame arrived, with its status code (1005 when it
        // carried none). Bytes after it are ignored (section 5.5.1).
        virtual void OnClose(uint16_t code) = 0;
    };

    explicit FrameDecoder(uint64_t max_message_bytes) : max_(max_message_bytes) {}

    // Consumes every byte; false when the connection must end. The reason is
    // kept for the log.
    bool Feed(const uint8_t* data, size_t len, Sink& sink);
    const char* error() const { return error_; }

  private:
    enum class State {
        Opcode,
        Length,
        ExtendedLength,
        ControlLength,
        ControlMask,
        ControlPayload,
        Mask,
        Payload,
        Closed
    };
    bool Fail(const char* why) {
        error_ = why;
        return false;
    }
    bool StartPayload(uint64_t length);
    void EndControlFrame(Sink& sink);

    uint64_t max_;
    State state_ = State::Opcode;
    bool fin_ = false;
    uint8_t control_opcode_ = 0;
    std::vector<uint8_t> control_payload_;  // unmasked body of a close frame
    int ext_bytes_ = 0;                     // extended length bytes still to read
    uint64_t ext_value_ = 0;
    int mask_index_ = 0;
    uint8_t mask_[4] = {};
    uint64_t payload_left_ = 0;
    size_t payload_start_ = 0;  // where this frame's bytes begin in message_
    std::vector<uint8_t> message_;
    const char* error_ = "";
};
