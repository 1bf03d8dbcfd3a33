// SHA-1 (FIPS 180-1), for the WebSocket opening handshake only.
#pragma once

#include <cstddef>
#include <cstdint>

class SHA1 {
  public:
    SHA1() { Reset(); }
    virtual ~SHA1() = default;

    void Reset();
    void Input(const void* data, size_t len);
    // False when the input was too long (the digest would be wrong).
    bool Result(uint32_t digest[5]);

  private:
    void ProcessBlock();
    void Pad();

    uint32_t h_[5];
    uint32_t length_low_;
    uint32_t length_high_;
    uint8_t block_[64];
    int index_;
    bool computed_;
    bool corrupted_;
};
