// The base of every dialog: its GTK window, the window that owns it and the
// callback that tells the scanner object what the user did.
//
// Shown, a dialog sits centred over its owner (or the screen) and keeps the
// owner disabled; destroyed, it enables the owner again and raises it.
#pragma once

#include <gtk/gtk.h>

#include "jzsane_ui.h"

namespace jzsane::ui {

class dlg_base {
  public:
    dlg_base(GtkWindow* owner, jzsane_ui_notify notify, void* param);
    virtual ~dlg_base();
    dlg_base(const dlg_base&) = delete;
    dlg_base& operator=(const dlg_base&) = delete;

    GtkWindow* window() const { return GTK_WINDOW(window_); }
    bool visible() const { return gtk_widget_get_visible(window_); }
    void show();

  protected:
    void notify(int event);
    // Widgets the tests and the widget-tree files find by name.
    static GtkWidget* named(GtkWidget* widget, const char* name);

    GtkWidget* window_;
    GtkWindow* owner_;

  private:
    jzsane_ui_notify notify_;
    void* param_;
    bool owner_disabled_ = false;
};

// Runs the window's own loop until finish() is called: the modal editors.
class modal_loop {
  public:
    modal_loop() : loop_(g_main_loop_new(nullptr, FALSE)) {}
    ~modal_loop() { g_main_loop_unref(loop_); }
    modal_loop(const modal_loop&) = delete;
    modal_loop& operator=(const modal_loop&) = delete;
    void run() { g_main_loop_run(loop_); }
    void finish() {
        if (g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
    }

  private:
    GMainLoop* loop_;
};

}  // namespace jzsane::ui
