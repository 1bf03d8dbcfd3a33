/*
 * Tests the WebSocket pieces: the handshake accept value and the SHA-1 beneath it, the text and
 * close frame encoders, and FrameDecoder. FrameDecoder is fed client bytes in any split and
 * reports pings, closes and whole messages to a Sink. Frame builds client frames by hand, so each
 * test states the exact bytes the decoder sees. Feed returns false on a protocol violation, which
 * the tests treat as the end of the connection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/websocket/Sha1.h"
#include "core/websocket/WebSocketFrames.h"

namespace {

// Counts pings and keeps every close code and message in arrival order. OnMessage returns true, so
// a message never stops decoding.
struct Recorder : FrameDecoder::Sink {
    int pings = 0;
    std::vector<std::string> messages;
    std::vector<uint16_t> closes;
    void OnPing() override { ++pings; }
    void OnClose(uint16_t code) override { closes.push_back(code); }
    bool OnMessage(std::vector<uint8_t>&& m) override {
        messages.emplace_back(m.begin(), m.end());
        return true;
    }
};

// A masked client frame.
std::vector<uint8_t> Frame(uint8_t b0, const std::string& payload, uint8_t mask_bit = 0x80) {
    // Byte 0 holds FIN, the reserved bits and the opcode as given. The length byte carries the
    // mask bit, and 126 or 127 there announces a 16-bit or 64-bit big-endian length; a 300-byte
    // payload gives 0x80|126, 0x01, 0x2C.
    std::vector<uint8_t> f{b0};
    size_t n = payload.size();
    if (n <= 125) {
        f.push_back(static_cast<uint8_t>(mask_bit | n));
    } else if (n <= 65535) {
        f.push_back(mask_bit | 126);
        f.push_back(static_cast<uint8_t>(n >> 8));
        f.push_back(static_cast<uint8_t>(n));
    } else {
        f.push_back(mask_bit | 127);
        for (int i = 7; i >= 0; --i) f.push_back(static_cast<uint8_t>(uint64_t(n) >> (8 * i)));
    }
    // The payload is XORed with this key one byte at a time, cycling through the four bytes. With
    // mask_bit 0 no key is written and the payload goes out unchanged.
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (mask_bit) f.insert(f.end(), mask, mask + 4);
    for (size_t i = 0; i < n; ++i)
        f.push_back(static_cast<uint8_t>(payload[i] ^ (mask_bit ? mask[i % 4] : 0)));
    return f;
}

bool FeedAll(FrameDecoder& d, const std::vector<uint8_t>& bytes, Recorder& r) {
    return d.Feed(bytes.data(), bytes.size(), r);
}

TEST(Handshake, Rfc6455Section13Example) {
    EXPECT_EQ(WebSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(Sha1, Fips180Vectors) {
    auto hex = [](const std::string& in) {
        SHA1 s;
        s.Input(in.data(), in.size());
        uint32_t d[5];
        EXPECT_TRUE(s.Result(d));
        char out[41];
        snprintf(out, sizeof out, "%08x%08x%08x%08x%08x", d[0], d[1], d[2], d[3], d[4]);
        return std::string(out);
    };
    EXPECT_EQ(hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // The empty input checks that padding alone yields the expected digest.
    EXPECT_EQ(hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(FrameHeader, LengthForms) {
    uint8_t h[10];
    // Up to 125, the length fits in the second byte, making a 2-byte header.
    ASSERT_EQ(WriteTextFrameHeader(125, h), 2u);
    EXPECT_EQ(h[1], 125);
    ASSERT_EQ(WriteTextFrameHeader(126, h), 4u);
    // 0x81 is FIN with the text opcode, 0x7E announces a 16-bit length, and 0x00 0x7E is 126.
    // Server frames carry no mask bit.
    EXPECT_EQ(std::vector<uint8_t>(h, h + 4), (std::vector<uint8_t>{0x81, 0x7E, 0x00, 0x7E}));
    // 65536 needs the 8-byte form: 0x7F, then 00 00 00 00 00 01 00 00.
    ASSERT_EQ(WriteTextFrameHeader(65536, h), 10u);
    EXPECT_EQ(std::vector<uint8_t>(h, h + 10),
              (std::vector<uint8_t>{0x81, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(FrameDecoder, FragmentsSplitsAndBatches) {
    FrameDecoder d(1 << 20);
    Recorder r;
    auto a = Frame(0x01, "{\"func\":");           // text, no FIN
    auto b = Frame(0x80, "\"x\"}");               // continuation, FIN
    auto c = Frame(0x81, std::string(300, 'z'));  // 16-bit length
    auto ping = Frame(0x89, "");
    std::vector<uint8_t> all;
    for (auto* f : {&a, &ping, &b, &c}) all.insert(all.end(), f->begin(), f->end());
    // Everything is fed twice, first one byte at a time and then in one call, so each pass adds
    // two messages and one ping. The ping between the two fragments does not break up the message
    // they form.
    for (uint8_t byte : all) ASSERT_TRUE(d.Feed(&byte, 1, r));  // one byte per receive
    ASSERT_TRUE(FeedAll(d, all, r));                            // everything in one receive
    ASSERT_EQ(r.messages.size(), 4u);
    EXPECT_EQ(r.messages[0], "{\"func\":\"x\"}");
    EXPECT_EQ(r.messages[1], std::string(300, 'z'));
    EXPECT_EQ(r.pings, 2);
}

TEST(FrameDecoder, ProtocolViolationsEndTheConnection) {
    // Each case is decoded by a fresh decoder bound to 1024-byte messages. In the hand-written
    // cases, 0xFE is the mask bit with 126 followed by a zero 16-bit length, and the 64-bit length
    // 00 00 00 01 00 00 00 01 is 4294967297.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unmasked", Frame(0x81, "hi", 0)},
        {"ping with data", Frame(0x89, "x")},
        {"reserved bit", Frame(0xC1, "hi")},
        {"reserved opcode", Frame(0x83, "hi")},
        {"fragmented ping", Frame(0x09, "")},
        {"empty data frame", Frame(0x81, "")},
        {"close with a one-byte body", Frame(0x88, "x")},
        {"unmasked close", Frame(0x88, "", 0)},
        {"zero 16-bit length", {0x81, 0xFE, 0x00, 0x00}},
        {"64-bit length over 4 GiB", {0x81, 0xFF, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"over the message bound", Frame(0x81, std::string(2000, 'a'))},
    };
    for (const Case& c : cases) {
        FrameDecoder d(1024);
        Recorder r;
        EXPECT_FALSE(FeedAll(d, c.bytes, r)) << c.name;
        EXPECT_TRUE(r.messages.empty()) << c.name;
    }
    FrameDecoder d(1024);
    Recorder r;
    auto part = Frame(0x01, std::string(600, 'a'));
    auto rest = Frame(0x80, std::string(600, 'b'));  // the assembled message passes the bound
    // Each 600-byte fragment fits the bound of 1024, but 600 + 600 = 1200 does not, so only the
    // second Feed fails.
    ASSERT_TRUE(FeedAll(d, part, r));
    EXPECT_FALSE(FeedAll(d, rest, r));
}

TEST(FrameDecoder, CloseFrameReportsItsCodeAndEndsDecoding) {
    struct Case {
        const char* name;
        std::string body;
        uint16_t code;
    } cases[] = {
        {"no body", "", 1005},
        {"code only", std::string("\x03\xe8", 2), 1000},
        {"code and reason", std::string("\x03\xe9") + "going away", 1001},
    };
    for (const Case& c : cases) {
        FrameDecoder d(1024);
        Recorder r;
        // The code comes from the first two body bytes: 0x03 0xE8 is 1000 and 0x03 0xE9 is 1001,
        // while an empty body reports 1005. The text frame that follows the close produces no
        // message, yet Feed keeps returning true.
        std::vector<uint8_t> bytes = Frame(0x88, c.body);
        auto after = Frame(0x81, "ignored");
        bytes.insert(bytes.end(), after.begin(), after.end());
        for (uint8_t byte : bytes) ASSERT_TRUE(d.Feed(&byte, 1, r)) << c.name;
        EXPECT_EQ(r.closes, std::vector<uint16_t>{c.code}) << c.name;
        EXPECT_TRUE(r.messages.empty()) << c.name;
    }
}

TEST(CloseFrame, CodeAndReasonOrEmpty) {
    // Code 1005 gives an empty close frame and drops the reason.
    EXPECT_EQ(CloseFrame(1005, "ignored"), (std::vector<uint8_t>{0x88, 0x00}));
    // The length 6 is two code bytes plus four reason bytes, and 0x03 0xF5 is 1013.
    EXPECT_EQ(CloseFrame(1013, "busy"),
              (std::vector<uint8_t>{0x88, 6, 0x03, 0xF5, 'b', 'u', 's', 'y'}));
    // After the 2-byte header the body is cut to 125 bytes: the code and 123 bytes of reason.
    EXPECT_EQ(CloseFrame(1000, std::string(200, 'r')).size(), 2u + 125u);
}

}  // namespace
