// Host handles are driver handles with the low 32 bits folded onto themselves
// (low half XOR high half of that word); the upper bits of a 64-bit pointer
// are kept, so folding a host handle again gives the driver handle back.
#pragma once

#include <sane/sane.h>
#include <scanner.h>

#include <cstdint>

namespace jzsane {

constexpr uintptr_t fold_handle_bits(uintptr_t h) {
    const uint32_t low = static_cast<uint32_t>(h);
    const uint32_t folded = low ^ (low >> 16);
    return (h & ~static_cast<uintptr_t>(0xFFFFFFFFu)) | folded;
}

inline SANE_Handle host_handle(SCANNERHANDLE driver) {
    return reinterpret_cast<SANE_Handle>(fold_handle_bits(reinterpret_cast<uintptr_t>(driver)));
}

inline SCANNERHANDLE driver_handle(SANE_Handle host) {
    return reinterpret_cast<SCANNERHANDLE>(fold_handle_bits(reinterpret_cast<uintptr_t>(host)));
}

}  // namespace jzsane
