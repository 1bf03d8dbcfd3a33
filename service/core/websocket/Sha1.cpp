/*
 * Computes a SHA-1 digest incrementally. Input buffers bytes into a 64-byte block, runs
 * ProcessBlock each time the block fills, and counts the message length in bits across two 32-bit
 * words. Result pads the final block once and copies out the five state words, so calling it again
 * returns the same digest. Any Input after Result marks the object corrupted until Reset.
 */
#include "core/websocket/Sha1.h"

namespace {

uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

// The five words are the initial hash values of the SHA-1 standard. Reset also clears the bit
// count and both flags, so one object can hash several messages in turn.
void SHA1::Reset() {
    h_[0] = 0x67452301;
    h_[1] = 0xEFCDAB89;
    h_[2] = 0x98BADCFE;
    h_[3] = 0x10325476;
    h_[4] = 0xC3D2E1F0;
    length_low_ = length_high_ = 0;
    index_ = 0;
    computed_ = corrupted_ = false;
}

void SHA1::Input(const void* data, size_t len) {
    if (computed_) corrupted_ = true;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len && !corrupted_; ++i) {
        block_[index_++] = p[i];
        length_low_ += 8;
        // The count grows by 8 bits per byte. When the low word wraps to 0 the high word carries,
        // and a carry out of the high word (2^64 bits or more) marks the digest corrupted.
        if (length_low_ == 0 && ++length_high_ == 0) corrupted_ = true;
        if (index_ == 64) ProcessBlock();
    }
}

bool SHA1::Result(uint32_t digest[5]) {
    if (corrupted_) return false;
    if (!computed_) {
        Pad();
        computed_ = true;
    }
    for (int i = 0; i < 5; ++i) digest[i] = h_[i];
    return true;
}

void SHA1::ProcessBlock() {
    static const uint32_t k[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t{block_[t * 4]} << 24 | uint32_t{block_[t * 4 + 1]} << 16 |
               uint32_t{block_[t * 4 + 2]} << 8 | uint32_t{block_[t * 4 + 3]};
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        uint32_t temp = Rotl(a, 5) + f + e + w[t] + k[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    index_ = 0;
}

void SHA1::Pad() {
    block_[index_++] = 0x80;
    // 0x80 is the single 1 bit after the message. When it leaves fewer than 8 bytes for the length
    // (56 data bytes put index_ at 57), the block is zero-filled and processed, and the length
    // goes into a fresh block.
    if (index_ > 56) {
        while (index_ < 64) block_[index_++] = 0;
        ProcessBlock();
    }
    while (index_ < 56) block_[index_++] = 0;
    for (int i = 0; i < 4; ++i) {
        // The 64-bit bit count is stored big-endian: the high word in bytes 56-59 and the low word
        // in 60-63.
        block_[56 + i] = static_cast<uint8_t>(length_high_ >> (24 - 8 * i));
        block_[60 + i] = static_cast<uint8_t>(length_low_ >> (24 - 8 * i));
    }
    ProcessBlock();
}
