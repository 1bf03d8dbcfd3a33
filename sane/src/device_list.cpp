/*
 * Builds the host's device list as one calloc'd block. It first sums the pointer array with one
 * extra entry, the aligned records and every padded text. It then places each text and points the
 * record fields at it. Zero filling supplies the array's terminating null pointer.
 */
#include "device_list.h"

#include <cstring>
#include <new>
#include <string_view>

namespace jzsane {
namespace {

// Driver texts are fixed arrays that a faulty driver might not terminate.
std::string_view bounded_text(const char (&field)[256]) {
    // strnlen caps each text at 256 bytes even when the driver left no terminator.
    return std::string_view(field, strnlen(field, sizeof field));
}

}  // namespace

DeviceListBlock build_device_list_block(std::span<const jz_scanner_device> records) {
    const size_t count = records.size();
    const size_t pointers_size = (count + 1) * sizeof(const SANE_Device*);
    // The records start at the first suitably aligned offset after the pointers; with two devices,
    // that array holds three pointers.
    const size_t records_offset = align_up(pointers_size, alignof(SANE_Device));
    size_t texts_offset = records_offset + count * sizeof(SANE_Device);
    size_t total = texts_offset;
    for (const jz_scanner_device& r : records) {
        total += padded_text_size(bounded_text(r.name).size()) +
                 padded_text_size(bounded_text(r.vendor).size()) +
                 padded_text_size(bounded_text(r.model).size()) +
                 padded_text_size(bounded_text(r.type).size());
    }
    char* base = static_cast<char*>(std::calloc(1, total));
    if (!base) throw std::bad_alloc();
    DeviceListBlock block(reinterpret_cast<const SANE_Device**>(base));

    auto* devices = reinterpret_cast<SANE_Device*>(base + records_offset);
    for (size_t i = 0; i < count; ++i) {
        SANE_Device& d = devices[i];
        const jz_scanner_device& r = records[i];
        texts_offset = place_text(base, texts_offset, bounded_text(r.name), &d.name);
        texts_offset = place_text(base, texts_offset, bounded_text(r.vendor), &d.vendor);
        texts_offset = place_text(base, texts_offset, bounded_text(r.model), &d.model);
        texts_offset = place_text(base, texts_offset, bounded_text(r.type), &d.type);
        block.get()[i] = &d;
    }
    return block;
}

}  // namespace jzsane
