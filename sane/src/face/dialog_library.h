// The dialog library, loaded when a host first asks for a window; hosts that
// never do so never load it (nor GTK).
#pragma once

#include "jzsane_ui.h"

namespace jzsane::face {

// Null when the library is missing or no display can be reached; the answer
// is kept for the life of the process. Host thread only.
const jzsane_ui_functions* dialog_library();

// The backend's entry points as the dialogs reach them.
const sane_api_table& sane_api();

}  // namespace jzsane::face
