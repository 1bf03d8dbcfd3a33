// The library's one export: the table of what the backend may ask of it.
// Nothing thrown inside crosses back into the backend.
#include <string>

#include "dlg_indicator.h"
#include "dlg_setting.h"

namespace jzsane::ui {
namespace {

// gtk_init_check runs only on the first call, through the function-local static; every later call
// returns that first result, so a failed start is never retried.
bool start() {
    static const bool started = gtk_init_check(nullptr, nullptr);
    return started;
}

void* create_settings(void* owner, const sane_api_table* api, SANE_Handle handle, int flag,
                      const char* device_name, const jzsane_ui_settings_hooks* hooks,
                      jzsane_ui_notify notify, void* param) {
    // No dialog is made without a table of backend calls or a started GTK; a null device name
    // becomes an empty text.
    if (!api || !start()) return nullptr;
    try {
        // The pointer goes out as dlg_base* turned into void*, so base() can turn it back into the
        // same type.
        return static_cast<dlg_base*>(new dlg_setting(static_cast<GtkWindow*>(owner), *api, handle,
                                                      flag, device_name ? device_name : "", hooks,
                                                      notify, param));
    } catch (...) {
        return nullptr;
    }
}

void* create_progress(void* owner, jzsane_ui_notify notify, void* param) {
    if (!start()) return nullptr;
    try {
        return static_cast<dlg_base*>(
            new dlg_indicator(static_cast<GtkWindow*>(owner), notify, param));
    } catch (...) {
        return nullptr;
    }
}

dlg_base* base(void* dialog) { return static_cast<dlg_base*>(dialog); }

void* window_of(void* dialog) { return dialog ? base(dialog)->window() : nullptr; }

bool visible(void* dialog) { return dialog && base(dialog)->visible(); }

void show(void* dialog) {
    if (dialog) base(dialog)->show();
}

// Deletes through dlg_base*; a null dialog makes this a no-op.
void destroy(void* dialog) { delete base(dialog); }

bool post(void* dialog, unsigned int message, const char* text, int flag) {
    // Only progress dialogs take messages: a settings dialog or a null dialog fails the cast and
    // gives false.
    auto* indicator = dynamic_cast<dlg_indicator*>(base(dialog));
    if (!indicator) return false;
    try {
        return indicator->post(message, text, flag);
    } catch (...) {
        return false;
    }
}

void pump() {
    // Bounded, so that a window that keeps redrawing cannot hold the caller.
    for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) {
        // Non-blocking, at most 64 pending events per call.
        g_main_context_iteration(nullptr, FALSE);
    }
}

// Aggregate initialisation fills jzsane_ui_functions in the order its fields are declared.
constexpr jzsane_ui_functions kFunctions = {
    start, create_settings, create_progress, window_of, visible, show, destroy, post, pump,
};

}  // namespace
}  // namespace jzsane::ui

extern "C" __attribute__((visibility("default"))) const jzsane_ui_functions*
jzsane_ui_get_functions() {
    // The table has static storage, so the pointer stays valid while the library is loaded.
    return &jzsane::ui::kFunctions;
}
