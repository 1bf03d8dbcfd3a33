/*
 * Creates each dialog's top-level window and keeps its own reference to it. show disables the
 * owner once, and the destructor destroys the window, then re-enables and raises the owner only if
 * show disabled it.
 */
#include "dlg_base.h"

namespace jzsane::ui {

dlg_base::dlg_base(GtkWindow* owner, jzsane_ui_notify notify, void* param)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), owner_(owner), notify_(notify), param_(param) {
    // The dialog, not GTK, decides when the window goes.
    g_object_ref_sink(window_);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    if (owner_) gtk_window_set_transient_for(GTK_WINDOW(window_), owner_);
    gtk_window_set_position(GTK_WINDOW(window_),
                            owner_ ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
}

// destroy drops GTK's hold on the toplevel; unref then releases the reference taken by ref_sink.
dlg_base::~dlg_base() {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    if (owner_disabled_) {
        gtk_widget_set_sensitive(GTK_WIDGET(owner_), TRUE);
        gtk_window_present(owner_);
    }
}

void dlg_base::show() {
    if (owner_ && !owner_disabled_) {
        gtk_widget_set_sensitive(GTK_WIDGET(owner_), FALSE);
        owner_disabled_ = true;
    }
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

// Does nothing when the dialog was built without a callback.
void dlg_base::notify(int event) {
    if (notify_) notify_(event, this, param_);
}

GtkWidget* dlg_base::named(GtkWidget* widget, const char* name) {
    gtk_widget_set_name(widget, name);
    return widget;
}

}  // namespace jzsane::ui
