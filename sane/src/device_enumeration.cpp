/*
 * Lists devices through the driver's two-pass enumeration: a sizing call without a buffer, then a
 * call into a buffer of the reported count plus spare records. The remembered list is freed first,
 * so a failed call leaves none.
 */
#include <vector>

#include "backend_calls.h"
#include "backend_context.h"
#include "status_map.h"

namespace jzsane {
namespace {

// Room for devices that arrive between counting and listing.
constexpr int kSpareRecords = 4;

}  // namespace

int get_devices(const SANE_Device*** device_list, SANE_Bool local_only) {
    if (!device_list) return SANE_STATUS_INVAL;
    ensure_context();
    DeviceListBlock& remembered = last_device_list();
    remembered.reset();

    int count = 0;
    const int first = jz_scanner_enum(nullptr, &count, local_only);
    DeviceListBlock block;
    if (first == JZ_SCANNER_ERR_INSUFFICIENT_MEMORY) {
        // For 3 reported devices the buffer holds 7 records; a negative count still gets the 4
        // spare ones.
        const int capacity = (count > 0 ? count : 0) + kSpareRecords;
        std::vector<jz_scanner_device> records(static_cast<size_t>(capacity));
        count = capacity;
        const int second = jz_scanner_enum(records.data(), &count, local_only);
        if (second != JZ_SCANNER_OK) return status_from_driver(second);
        // The second count is clamped to 0..capacity, so an oversized report cannot read past the
        // buffer.
        const size_t filled =
            count < 0 ? 0 : static_cast<size_t>(count < capacity ? count : capacity);
        block = build_device_list_block(std::span(records.data(), filled));
    } else if (first == JZ_SCANNER_OK) {
        block = build_device_list_block({});
    } else {
        return status_from_driver(first);
    }
    remembered = std::move(block);
    *device_list = remembered.get();
    return SANE_STATUS_GOOD;
}

}  // namespace jzsane
