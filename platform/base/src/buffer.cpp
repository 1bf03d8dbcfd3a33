/*
 * Keeps a private copy of the caller's bytes in a vector behind an opaque handle: create copies
 * them in, the getters read that copy, and destroy frees it with its bytes.
 */
#include <cstring>
#include <new>
#include <vector>

#include "JzBase.h"

struct JzBufferObj {
    std::vector<uint8_t> bytes;
};

int JzBase_CreateBuffer(const void* data, size_t len, JzBuffer* out) {
    if (!out || (!data && len)) return -1;
    auto* b = new (std::nothrow) JzBufferObj;
    if (!b) return -1;
    // A failed allocation while sizing becomes -1 instead of an exception crossing the C
    // interface.
    try {
        b->bytes.resize(len);
    } catch (...) {
        delete b;
        return -1;
    }
    if (len) memcpy(b->bytes.data(), data, len);
    *out = b;
    return 0;
}

const uint8_t* JzBase_GetBufferData(JzBuffer buffer) {
    // A null handle reads as no data and size 0.
    return buffer ? buffer->bytes.data() : nullptr;
}

size_t JzBase_GetBufferSize(JzBuffer buffer) { return buffer ? buffer->bytes.size() : 0; }

int JzBase_DestroyBuffer(JzBuffer buffer) {
    delete buffer;
    return 0;
}
