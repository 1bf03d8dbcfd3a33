/*
 * Finds which option numbers stand behind each titled slot of a device and hands out ids from 768
 * up for the code views and device controls. kTitles is built from the same list as titled_slot,
 * so a slot's value indexes its title. bind_options fills an option_binding once, and extra_of and
 * control_of later map an id back to its slot by its position in the array.
 */
#include "option_binding.h"

#include <algorithm>

namespace jzsane::face {
namespace {

#define JZSANE_TITLE_ENTRY(name, title) title,
constexpr const char* kTitles[] = {JZSANE_TITLED_OPTIONS(JZSANE_TITLE_ENTRY)};
#undef JZSANE_TITLE_ENTRY

// The titled option each code view reads, in code-view slot order.
constexpr titled_slot kExtraTitles[kExtraCount] = {
    multistream_type, colour_mode, colour_mode, sharpen,     paper_size,
    paper_size,       paper_size,  paper_size,  orientation, pages,
    background_fill,  pages,       pages,       pages,       grey_dropout,
    grey_dropout,
};

template <typename Slot, size_t N>
std::optional<Slot> slot_of(const std::array<int, N>& ids, int id) {
    // Ids below 768 are device option numbers, so they are never looked up; this also keeps the -1
    // of an unbound slot from ever matching.
    if (id < kFirstExtraId) return std::nullopt;
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    // The position is the slot: an id at index 3 of extra is extra_slot 3.
    return static_cast<Slot>(it - ids.begin());
}

}  // namespace

std::optional<extra_slot> option_binding::extra_of(int id) const {
    return slot_of<extra_slot>(extra, id);
}

std::optional<control_slot> option_binding::control_of(int id) const {
    return slot_of<control_slot>(controls, id);
}

std::optional<titled_slot> titled_slot_of(std::string_view title) {
    const size_t start = title.find_first_not_of(' ');
    title = start == std::string_view::npos ? std::string_view() : title.substr(start);
    for (int i = 0; i < kTitledCount; ++i) {
        if (title == kTitles[i]) return static_cast<titled_slot>(i);
    }
    return std::nullopt;
}

const char* title_of(titled_slot slot) { return kTitles[slot]; }

option_binding bind_options(const option_access& options, settings_store& store) {
    option_binding binding;
    // Option 0 is SANE's option count, so the walk starts at 1; the first number without a
    // descriptor ends it.
    for (int option = 1;; ++option) {
        const SANE_Option_Descriptor* descriptor = options.descriptor(option);
        if (!descriptor) break;
        // Defaults are recorded for every valued option, including untitled ones and repeats of a
        // title, before the title check can skip them.
        if (descriptor->type != SANE_TYPE_BUTTON && descriptor->type != SANE_TYPE_GROUP) {
            if (const std::optional<value_bytes> def = options.default_value(option)) {
                store.record_default(option, *descriptor, *def);
            }
        }
        const std::optional<titled_slot> slot =
            titled_slot_of(descriptor->title ? descriptor->title : "");
        // A title met twice keeps its first option and its ids.
        if (!slot || binding.titled[*slot] != -1) continue;
        binding.titled[*slot] = option;
        for (int view = 0; view < kExtraCount; ++view) {
            // Each view reading this title takes the next id: if paper_size is the first title
            // met, views 4 to 7 get 768 to 771.
            if (kExtraTitles[view] == *slot) binding.extra[view] = binding.next_id++;
        }
    }
    // Control ids come after every code-view id, so the two ranges never overlap.
    for (int& id : binding.controls) id = binding.next_id++;
    return binding;
}

}  // namespace jzsane::face
