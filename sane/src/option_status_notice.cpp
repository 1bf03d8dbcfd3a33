/*
 * Builds the activity notice for one dependent and hands it to the driver through
 * jz_scanner_control. The dependent's conditions give the distinct masters that have a recorded
 * value. One zero-filled block holds the header and one entry per master, and each entry points to
 * a separately allocated copy of that master's value in the driver's representation. HeapBlock
 * owners free the block and every value when the function returns or throws.
 */
#include "option_status_notice.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dependency_table.h"
#include "heap_block.h"
#include "value_table.h"

namespace jzsane {
namespace {

// Throws on allocation failure, so a caller can report an out-of-memory status rather than
// dereference null.
void* checked_malloc(size_t size) {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

template <typename T>
void* allocate_value(T value) {
    void* p = checked_malloc(sizeof value);
    std::memcpy(p, &value, sizeof value);
    return p;
}

// Strings keep their terminator. A bool is one byte, 1 only for the exact text "true". An int
// becomes a 32-bit value through atoi, so "300" gives 300 and "abc" gives 0. Any other type
// becomes a double through atof.
void* master_value(const value_entry& entry) {
    if (entry.type == "string") {
        void* p = checked_malloc(entry.current.size() + 1);
        std::memcpy(p, entry.current.c_str(), entry.current.size() + 1);
        return p;
    }
    if (entry.type == "bool") return allocate_value<uint8_t>(entry.current == "true" ? 1 : 0);
    if (entry.type == "int") return allocate_value<int32_t>(std::atoi(entry.current.c_str()));
    return allocate_value<double>(std::atof(entry.current.c_str()));
}

}  // namespace

void send_option_status_notice(SCANNERHANDLE handle, const dependent_option& dependent,
                               const ValueTable& values) {
    std::vector<const value_entry*> masters;
    std::vector<int> seen;
    for (const depend_condition& c : dependent.conditions) {
        bool repeated = false;
        // A master named by several conditions is sent once, at its first position.
        for (int s : seen) repeated = repeated || s == c.master;
        if (repeated) continue;
        seen.push_back(c.master);
        if (const value_entry* entry = values.find(c.master)) masters.push_back(entry);
    }

    // With no masters the block is still the full struct size. With three it is the offset of
    // masters plus three entries.
    const size_t size = std::max(sizeof(jz_scanner_option_status_notice),
                                 offsetof(jz_scanner_option_status_notice, masters) +
                                     masters.size() * sizeof(jz_scanner_option_master));
    HeapBlock<jz_scanner_option_status_notice> notice(
        static_cast<jz_scanner_option_status_notice*>(std::calloc(1, size)));
    if (!notice) throw std::bad_alloc();
    // Reserving up front means emplace_back never reallocates, so each pointer stored in an entry
    // stays valid until the notice has been sent.
    std::vector<HeapBlock<void>> owned;
    owned.reserve(masters.size());
    notice->option = dependent.option;
    notice->active = dependent.active ? 1 : 0;
    notice->count = static_cast<int32_t>(masters.size());
    // The masters run past the declared one-element array into the block.
    auto* entries = reinterpret_cast<jz_scanner_option_master*>(
        reinterpret_cast<char*>(notice.get()) + offsetof(jz_scanner_option_status_notice, masters));
    for (size_t k = 0; k < masters.size(); ++k) {
        owned.emplace_back(master_value(*masters[k]));
        entries[k].option = masters[k]->option;
        entries[k].value = owned.back().get();
    }
    jz_scanner_control(handle, JZ_SCANNER_CONTROL_OPTION_STATUS_NOTICE, notice.get(), nullptr);
}

}  // namespace jzsane
