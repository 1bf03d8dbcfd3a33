// Row conversion between the image types, the one place that knows how
// pixels of one type become another.
#pragma once

#include <cstdint>

namespace jzimage {

// Converts count pixels starting at pixel src_x of src (type src_type) into
// dst starting at pixel dst_x (type dst_type). Types are 1, 2 or 4. 1-bit
// pixels are black when set; grey from colour uses the BT.601 weights; 1-bit
// from grey or colour is black below mid-grey.
void ConvertRow(const uint8_t* src, uint32_t src_type, uint32_t src_x, uint8_t* dst,
                uint32_t dst_type, uint32_t dst_x, uint32_t count);

inline bool GetBit(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void SetBit(uint8_t* row, uint32_t x, bool on) {
    uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
    if (on) {
        row[x >> 3] |= mask;
    } else {
        row[x >> 3] &= static_cast<uint8_t>(~mask);
    }
}

}  // namespace jzimage
