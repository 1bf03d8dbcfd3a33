/*
 * Checks that fold_handle_bits leaves handles up to 0xFFFF alone, alters only the low 16 bits of
 * larger ones and undoes itself when applied twice, and that host_handle and driver_handle reverse
 * each other.
 */
#include <gtest/gtest.h>

#include "handle_fold.h"

namespace jzsane {
namespace {

TEST(HandleFold, SmallHandlesPassUnchanged) {
    for (uintptr_t h : {uintptr_t{0}, uintptr_t{1}, uintptr_t{0x1234}, uintptr_t{0xFFFF}}) {
        EXPECT_EQ(fold_handle_bits(h), h);
    }
}

TEST(HandleFold, LargeHandlesChangeOnlyInTheLow16Bits) {
    const uintptr_t h = 0x12345678;
    // These expectations agree with XORing bits 16..31 into the low half: 0x5678 ^ 0x1234 =
    // 0x444C, and 0x0000 ^ 0x0001 gives 0x10001.
    EXPECT_EQ(fold_handle_bits(h), uintptr_t{0x1234444C});
    EXPECT_EQ(fold_handle_bits(0x10000), uintptr_t{0x10001});
}

TEST(HandleFold, UpperPointerBitsAreKeptAndFoldingTwiceRestores) {
    const uintptr_t pointers[] = {0x10000, 0x12345678, 0xFFFFFFFF, 0x00007F12ABCD5678ull,
                                  0xFFFF800000010000ull};
    for (uintptr_t h : pointers) {
        const uintptr_t folded = fold_handle_bits(h);
        EXPECT_EQ(folded >> 32, h >> 32);
        EXPECT_EQ(fold_handle_bits(folded), h);
        auto* driver = reinterpret_cast<SCANNERHANDLE>(h);
        EXPECT_EQ(driver_handle(host_handle(driver)), driver);
    }
}

}  // namespace
}  // namespace jzsane
