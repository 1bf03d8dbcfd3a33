/*
 * Checks both conversions between driver return codes and SANE statuses, each case pairing a
 * driver code with a status. A value with no entry passes through unchanged in either direction,
 * so 7 or 42 come back as they went in.
 */
#include <gtest/gtest.h>

#include "status_map.h"

namespace jzsane {
namespace {

// Both tests read the same pair, but in opposite directions.
struct Mapping {
    int driver;
    int status;
};

TEST(StatusMap, DriverCodesBecomeSaneStatus) {
    // Several driver codes collapse onto one status (four onto GOOD, 0x102 and 0x10C onto NO_MEM),
    // so this direction is many-to-one.
    const Mapping cases[] = {
        {0, SANE_STATUS_GOOD},
        {0x104, SANE_STATUS_GOOD},
        {0x105, SANE_STATUS_GOOD},
        {0x106, SANE_STATUS_GOOD},
        {0x100, SANE_STATUS_INVAL},
        {0x102, SANE_STATUS_NO_MEM},
        {0x10C, SANE_STATUS_NO_MEM},
        {0x103, SANE_STATUS_ACCESS_DENIED},
        {0x10A, SANE_STATUS_EOF},
        {0x10D, SANE_STATUS_IO_ERROR},
        {0x10E, SANE_STATUS_IO_ERROR},
        {0xDE01, SANE_STATUS_UNSUPPORTED},
        {0xDE02, SANE_STATUS_DEVICE_BUSY},
        {0xDE06, SANE_STATUS_COVER_OPEN},
        {0xDE07, SANE_STATUS_NO_DOCS},
        {0xDE0A, SANE_STATUS_JAMMED},
        {0xDE0B, 0xDE0B},
        {0x101, 0x101},
        {7, 7},
    };
    for (const Mapping& m : cases) {
        EXPECT_EQ(status_from_driver(m.driver), m.status) << std::hex << m.driver;
    }
}

TEST(StatusMap, SaneStatusBecomesDriverCode) {
    // Where codes share a status, the reverse picks one: 0 for GOOD, 0x102 for NO_MEM, 0x10D for
    // IO_ERROR.
    const Mapping cases[] = {
        {0, SANE_STATUS_GOOD},
        {0xDE01, SANE_STATUS_UNSUPPORTED},
        {0xDE02, SANE_STATUS_DEVICE_BUSY},
        {0x100, SANE_STATUS_INVAL},
        {0x10A, SANE_STATUS_EOF},
        {0xDE0A, SANE_STATUS_JAMMED},
        {0xDE07, SANE_STATUS_NO_DOCS},
        {0xDE06, SANE_STATUS_COVER_OPEN},
        {0x10D, SANE_STATUS_IO_ERROR},
        {0x102, SANE_STATUS_NO_MEM},
        {0x103, SANE_STATUS_ACCESS_DENIED},
        {SANE_STATUS_CANCELLED, SANE_STATUS_CANCELLED},
        {42, 42},
    };
    for (const Mapping& m : cases) {
        EXPECT_EQ(driver_code_from_status(m.status), m.driver) << m.status;
    }
}

TEST(StatusMap, EveryMappedStatusRoundTrips) {
    // Unmapped statuses in this range, such as CANCELLED, round-trip because both directions pass
    // them through.
    for (int status = SANE_STATUS_GOOD; status <= SANE_STATUS_ACCESS_DENIED; ++status) {
        EXPECT_EQ(status_from_driver(driver_code_from_status(status)), status) << status;
    }
}

}  // namespace
}  // namespace jzsane
