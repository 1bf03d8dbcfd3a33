// Blocks handed to the host are single malloc'd allocations (descriptors,
// the device list) so that one free releases a record and its texts.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace jzsane {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using HeapBlock = std::unique_ptr<T, FreeDeleter>;

// A text stored with its terminating zero, padded to a multiple of 4 bytes.
constexpr size_t padded_text_size(size_t length) {
    return (length + 1 + 3) & ~static_cast<size_t>(3);
}

constexpr size_t align_up(size_t offset, size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// Writes text at base + offset and returns the offset after its padding; the
// block is zero-filled, so padding and terminator are already there.
inline size_t place_text(char* base, size_t offset, std::string_view text, const char** out) {
    std::memcpy(base + offset, text.data(), text.size());
    *out = base + offset;
    return offset + padded_text_size(text.size());
}

}  // namespace jzsane
