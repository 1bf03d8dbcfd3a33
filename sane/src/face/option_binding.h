// Which of a device's options stand behind the fixed option slots of the
// scanner interface: options bound by title, the ids (768 and up) of the code
// views of some of them, and the ids of the device controls.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "jzsane_face.h"
#include "option_access.h"
#include "settings_store.h"

namespace jzsane::face {

inline constexpr int kFirstExtraId = 768;
// What the threshold slot reports for a device without that option.
inline constexpr int kNoBwThreshold = 0x8836;

#define JZSANE_ENUM_ENTRY(name, ...) name,
enum titled_slot : int { JZSANE_TITLED_OPTIONS(JZSANE_ENUM_ENTRY) kTitledCount };
enum extra_slot : int { JZSANE_EXTRA_OPTIONS(JZSANE_ENUM_ENTRY) kExtraCount };
enum control_slot : int { JZSANE_DEVICE_CONTROLS(JZSANE_ENUM_ENTRY) kControlCount };
#undef JZSANE_ENUM_ENTRY

struct option_binding {
    option_binding() {
        titled.fill(-1);
        extra.fill(-1);
        controls.fill(-1);
    }
    std::array<int, kTitledCount> titled;
    std::array<int, kExtraCount> extra;
    std::array<int, kControlCount> controls;
    int next_id = kFirstExtraId;

    std::optional<extra_slot> extra_of(int id) const;
    std::optional<control_slot> control_of(int id) const;
};

// The slot whose title matches once leading spaces are skipped, or none.
std::optional<titled_slot> titled_slot_of(std::string_view title);
const char* title_of(titled_slot slot);

// One visit over options 1, 2, ... until one has no descriptor: binds titles,
// allocates code-view ids in the order their titles are met, records every
// default in the store, then allocates the device control ids.
option_binding bind_options(const option_access& options, settings_store& store);

}  // namespace jzsane::face
