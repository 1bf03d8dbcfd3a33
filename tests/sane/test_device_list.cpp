/*
 * Covers how jz_scanner_device records from the driver become the null-terminated SANE_Device
 * list. build_device_list_block packs the pointer array, the SANE_Device records and all their
 * texts into one block. sane_jzsane_get_devices then hands that list to the host, fed by the
 * devices the fixture's fake driver enumerates.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "backend_fixture.h"
#include "device_list.h"

namespace {

// Builds a driver record with strcpy, so each text must fit its fixed-size field, terminator
// included.
jz_scanner_device record(const char* name, const char* vendor, const char* model,
                         const char* type) {
    jz_scanner_device d{};
    std::strcpy(d.name, name);
    std::strcpy(d.vendor, vendor);
    std::strcpy(d.model, model);
    std::strcpy(d.type, type);
    return d;
}

TEST(DeviceListBlock, NullTerminatedRecordsWithPaddedTextsInOneBlock) {
    const jz_scanner_device records[] = {record("scanner-1", "Acme", "DS-200", "sheetfed scanner"),
                                         record("abc", "", "m", "t")};
    const jzsane::DeviceListBlock block = jzsane::build_device_list_block(records);
    const SANE_Device** list = block.get();
    // Two records give two entries and a terminating null pointer at index 2.
    ASSERT_NE(list[0], nullptr);
    ASSERT_NE(list[1], nullptr);
    EXPECT_EQ(list[2], nullptr);

    EXPECT_STREQ(list[0]->name, "scanner-1");
    EXPECT_STREQ(list[0]->vendor, "Acme");
    EXPECT_STREQ(list[0]->model, "DS-200");
    EXPECT_STREQ(list[0]->type, "sheetfed scanner");
    EXPECT_STREQ(list[1]->vendor, "");

    // Texts follow each other, each with its zero and padded to 4 bytes.
    EXPECT_EQ(list[0]->vendor - list[0]->name, 12);  // "scanner-1" 9+1 -> 12
    EXPECT_EQ(list[0]->model - list[0]->vendor, 8);  // "Acme" 4+1 -> 8
    EXPECT_EQ(list[1]->vendor - list[1]->name, 4);   // "abc" 3+1 -> 4
    EXPECT_EQ(list[1]->model - list[1]->vendor, 4);  // "" 0+1 -> 4
    // The texts of record 1 follow directly after those of record 0, whose last text is type.
    EXPECT_EQ(list[1]->name - list[0]->type, 20);    // "sheetfed scanner" 16+1 -> 20

    // Pointers, then the records, then the texts, all in the one block.
    const char* base = reinterpret_cast<const char*>(list);
    // The pointer array has three slots (two records plus the null), so the first record starts
    // right after 3 pointers. The records are contiguous, and the first text follows the last
    // record.
    EXPECT_EQ(reinterpret_cast<const char*>(list[0]), base + 3 * sizeof(SANE_Device*));
    EXPECT_EQ(list[1], list[0] + 1);
    EXPECT_EQ(list[0]->name, reinterpret_cast<const char*>(list[1] + 1));
}

TEST(DeviceListBlock, UnterminatedDriverTextIsCutAtItsField) {
    jz_scanner_device d = record("", "v", "m", "t");
    // The name field is filled with 'x' and has no terminator. The copy stops at the field's
    // length of 256 bytes and still terminates the text, so the next field reads correctly.
    std::memset(d.name, 'x', sizeof d.name);
    const jzsane::DeviceListBlock block = jzsane::build_device_list_block({&d, 1});
    EXPECT_EQ(std::strlen(block.get()[0]->name), 256u);
    EXPECT_STREQ(block.get()[0]->vendor, "v");
}

using GetDevices = BackendTest;

TEST_F(GetDevices, ListsWhatTheDriverEnumerates) {
    driver().devices = {record("a", "Acme", "A1", "scanner"), record("b", "Acme", "B1", "scanner")};
    const SANE_Device** list = nullptr;
    ASSERT_EQ(sane_jzsane_get_devices(&list, SANE_TRUE), SANE_STATUS_GOOD);
    EXPECT_STREQ(list[0]->name, "a");
    EXPECT_STREQ(list[1]->model, "B1");
    EXPECT_EQ(list[2], nullptr);
}

TEST_F(GetDevices, NoDevicesGivesAnEmptyList) {
    const SANE_Device** list = nullptr;
    // An empty enumeration still yields a usable list: a non-null array whose first entry is the
    // terminator.
    ASSERT_EQ(sane_jzsane_get_devices(&list, SANE_FALSE), SANE_STATUS_GOOD);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
}

TEST_F(GetDevices, FailuresAreMappedAndNullOutIsRefused) {
    // A null output pointer is refused with INVAL before the driver is asked.
    EXPECT_EQ(sane_jzsane_get_devices(nullptr, SANE_FALSE), SANE_STATUS_INVAL);
    driver().devices = {record("a", "v", "m", "t")};
    // A failing enumeration result, 0x10D here, is turned into SANE_STATUS_IO_ERROR rather than
    // passed through.
    driver().enum_second_result = 0x10D;
    const SANE_Device** list = nullptr;
    EXPECT_EQ(sane_jzsane_get_devices(&list, SANE_FALSE), SANE_STATUS_IO_ERROR);
}

}  // namespace
