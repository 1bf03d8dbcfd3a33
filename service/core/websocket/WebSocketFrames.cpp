/*
 * Builds the server's outgoing frames and handshake answer, and decodes incoming client frames.
 * FrameDecoder::Feed is a byte-driven state machine whose state survives between calls, so a frame
 * may arrive split across any number of reads. Data frames are unmasked into message_ until a FIN
 * frame hands the whole message to the Sink. Control frames are gathered in control_payload_ and
 * routed through EndControlFrame, and after a close every later byte is ignored. StartPayload
 * bounds each frame, and the message gathered so far, by the size given at construction.
 */
#include "core/websocket/WebSocketFrames.h"

#include <algorithm>

#include "JzBase.h"
#include "core/websocket/Sha1.h"

// 0x81 is FIN plus the text opcode, with the mask bit clear. E.g. 100 bytes give a 2-byte header;
// 300 give 126 then 0x01 0x2C; 70000 give 127 then the length in 8 big-endian bytes.
size_t WriteTextFrameHeader(uint64_t n, uint8_t out[10]) {
    out[0] = 0x81;
    if (n <= 125) {
        out[1] = static_cast<uint8_t>(n);
        return 2;
    }
    if (n <= 65535) {
        out[1] = 126;
        out[2] = static_cast<uint8_t>(n >> 8);
        out[3] = static_cast<uint8_t>(n);
        return 4;
    }
    out[1] = 127;
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(n >> (56 - 8 * i));
    return 10;
}

std::vector<uint8_t> CloseFrame(uint16_t code, const std::string& reason) {
    // 0x88 is FIN plus the close opcode. The length byte is filled in at the end from the body
    // actually built.
    std::vector<uint8_t> frame{0x88, 0};
    if (code != 1005) {
        frame.push_back(static_cast<uint8_t>(code >> 8));
        frame.push_back(static_cast<uint8_t>(code));
        // Stops once the body reaches 125 bytes, the control-frame limit, so at most 123 reason
        // bytes follow the 2 code bytes; a 200-byte reason is cut to its first 123.
        for (size_t i = 0; i < reason.size() && frame.size() < 2 + 125; ++i)
            frame.push_back(static_cast<uint8_t>(reason[i]));
    }
    frame[1] = static_cast<uint8_t>(frame.size() - 2);
    return frame;
}

std::string WebSocketAccept(const std::string& key) {
    // This is the fixed GUID that RFC 6455 appends to the client's key before hashing; sizeof
    // minus 1 leaves out the terminating NUL.
    static const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    SHA1 sha;
    sha.Input(key.data(), key.size());
    sha.Input(kGuid, sizeof kGuid - 1);
    uint32_t digest[5];
    if (!sha.Result(digest)) return {};
    uint8_t bytes[20];
    // Writes each 32-bit digest word big-endian, giving the 20 digest bytes in order. 20 bytes
    // encode as 28 Base64 characters, the size of text.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            bytes[i * 4 + j] = static_cast<uint8_t>(digest[i] >> (24 - 8 * j));
    char text[28];
    size_t size = sizeof text;
    if (JzBase_Base64Encode(bytes, sizeof bytes, text, &size) != 0) return {};
    return std::string(text, size);
}

std::string SwitchingProtocolsResponse(const std::string& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept:" +
           WebSocketAccept(key) + "\r\n\r\n";
}

// The frame alone, and the message so far plus this frame, must both fit within max_, so fragments
// cannot pass the bound together. With a 10-byte bound, a 6-byte fragment after 6 buffered bytes
// fails. payload_start_ marks where this frame begins, because each frame's mask counts from its
// own first byte.
bool FrameDecoder::StartPayload(uint64_t length) {
    if (length > max_ || message_.size() + length > max_) return Fail("message too large");
    payload_left_ = length;
    payload_start_ = message_.size();
    mask_index_ = 0;
    state_ = State::Mask;
    return true;
}

// State returns to Opcode first, so a ping leaves the decoder ready for the next frame. A pong
// reaches neither branch and is dropped.
void FrameDecoder::EndControlFrame(Sink& sink) {
    state_ = State::Opcode;
    if (control_opcode_ == 0x89) {
        sink.OnPing();
    } else if (control_opcode_ == 0x88) {
        uint16_t code = 1005;
        // The length check already refused a 1-byte body, so the body is either empty (code 1005)
        // or starts with a big-endian 2-byte code.
        if (control_payload_.size() >= 2)
            code = static_cast<uint16_t>(control_payload_[0] << 8 | control_payload_[1]);
        state_ = State::Closed;
        sink.OnClose(code);
    }
}

bool FrameDecoder::Feed(const uint8_t* data, size_t len, Sink& sink) {
    size_t i = 0;
    while (i < len) {
        switch (state_) {
            case State::Opcode: {
                uint8_t b0 = data[i++];
                // Whole bytes are matched, so any set reserved bit or unknown opcode fails.
                // Control opcodes pass only with FIN set. Continuation, text and binary are
                // accepted both without FIN (0x00-0x02) and with it (0x80-0x82).
                switch (b0) {
                    case 0x88:
                    case 0x89:
                    case 0x8A:
                        control_opcode_ = b0;
                        state_ = State::ControlLength;
                        break;
                    case 0x00:
                    case 0x01:
                    case 0x02:
                    case 0x80:
                    case 0x81:
                    case 0x82:
                        fin_ = (b0 & 0x80) != 0;
                        state_ = State::Length;
                        break;
                    default:
                        return Fail("reserved bit, reserved opcode or fragmented control frame");
                }
                break;
            }
            case State::ControlLength: {
                uint8_t b1 = data[i++];
                if (!(b1 & 0x80)) return Fail("unmasked client frame");
                uint8_t n = b1 & 0x7f;
                // Pings and pongs carry nothing here; a close body is a
                // 2-byte code and an optional reason within 125 bytes.
                bool close = control_opcode_ == 0x88;
                if (close ? (n == 1 || n > 125) : n != 0)
                    return Fail(close ? "bad close frame length" : "control frame not empty");
                payload_left_ = n;
                control_payload_.clear();
                mask_index_ = 0;
                state_ = State::ControlMask;
                break;
            }
            case State::ControlMask: {
                mask_[mask_index_++] = data[i++];
                if (mask_index_ < 4) break;
                mask_index_ = 0;
                // An empty control body ends the frame as soon as the mask is read, because no
                // payload byte will arrive to trigger the end.
                if (payload_left_ == 0) {
                    EndControlFrame(sink);
                } else {
                    state_ = State::ControlPayload;
                }
                break;
            }
            case State::ControlPayload: {
                // The mask byte is chosen by the position within this body, which starts at 0 for
                // every control frame.
                control_payload_.push_back(data[i++] ^ mask_[control_payload_.size() & 3]);
                if (--payload_left_ == 0) EndControlFrame(sink);
                break;
            }
            // After a close, the remaining bytes of this call and of every later call are ignored.
            case State::Closed:
                return true;
            case State::Length: {
                uint8_t b1 = data[i++];
                if (!(b1 & 0x80)) return Fail("unmasked client frame");
                uint8_t n = b1 & 0x7f;
                // A length-0 data frame is refused outright, so the Payload state always has at
                // least one byte to take.
                if (n == 0) return Fail("empty data frame");
                if (n <= 125) {
                    if (!StartPayload(n)) return false;
                } else {
                    // 126 means a 16-bit big-endian length follows; 127 means a 64-bit one.
                    ext_bytes_ = n == 126 ? 2 : 8;
                    ext_value_ = 0;
                    state_ = State::ExtendedLength;
                }
                break;
            }
            case State::ExtendedLength: {
                ext_value_ = (ext_value_ << 8) | data[i++];
                if (--ext_bytes_ > 0) break;
                // Zero and anything above 4294967295 are refused, so a frame stays below 4 GiB
                // even when max_ is larger.
                if (ext_value_ == 0 || ext_value_ > 0xFFFFFFFFull)
                    return Fail("bad extended payload length");
                if (!StartPayload(ext_value_)) return false;
                break;
            }
            case State::Mask: {
                mask_[mask_index_++] = data[i++];
                if (mask_index_ == 4) state_ = State::Payload;
                break;
            }
            case State::Payload: {
                // Takes as much of this frame as the buffer holds and unmasks only the newly
                // appended bytes. The mask is indexed from payload_start_, so a frame split across
                // reads stays aligned.
                size_t take = static_cast<size_t>(std::min<uint64_t>(payload_left_, len - i));
                size_t at = message_.size();
                message_.insert(message_.end(), data + i, data + i + take);
                for (size_t k = at; k < message_.size(); ++k)
                    message_[k] ^= mask_[(k - payload_start_) & 3];
                i += take;
                payload_left_ -= take;
                if (payload_left_ > 0) break;
                state_ = State::Opcode;
                // The swap leaves message_ empty, so the next message's first frame gets
                // payload_start_ 0. A non-FIN frame leaves its bytes in message_ for the
                // continuation frames.
                if (fin_) {
                    std::vector<uint8_t> whole;
                    whole.swap(message_);
                    if (!sink.OnMessage(std::move(whole))) return Fail("message not delivered");
                }
                break;
            }
        }
    }
    return true;
}
