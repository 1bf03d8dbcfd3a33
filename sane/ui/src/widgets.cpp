/*
 * Builders for the widget arrangements the dialogs share. Each returns a new widget that the
 * caller packs into its own container, and each sets the widget's name and, where given, its
 * signal handlers first.
 */
#include "widgets.h"

namespace jzsane::ui {

GtkWidget* field_label(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

GtkWidget* read_only_entry(const char* name, const std::string& text, int width_chars) {
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_name(entry, name);
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_entry_set_width_chars(GTK_ENTRY(entry), width_chars);
    // Not editable and unable to take keyboard focus, so the text can be read and selected with
    // the pointer but never changed.
    gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    gtk_widget_set_can_focus(entry, FALSE);
    return entry;
}

GtkWidget* named_button(const char* text, const char* name, GCallback clicked, void* data) {
    GtkWidget* button = gtk_button_new_with_label(text);
    gtk_widget_set_name(button, name);
    // The data pointer reaches the clicked handler unchanged as its last argument, so it has to
    // stay valid while the button can still be clicked.
    g_signal_connect(button, "clicked", clicked, data);
    return button;
}

GtkWidget* button_row(const char* name, std::initializer_list<GtkWidget*> buttons) {
    GtkWidget* row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_name(row, name);
    // GTK_BUTTONBOX_END gathers the buttons at the end of the row, 6 pixels apart, in the order
    // the list gives them.
    gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(row), 6);
    for (GtkWidget* button : buttons) gtk_container_add(GTK_CONTAINER(row), button);
    return row;
}

GtkWidget* dialog_body(const char* name, std::initializer_list<GtkWidget*> rows) {
    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_name(body, name);
    gtk_container_set_border_width(GTK_CONTAINER(body), 8);
    // Rows are packed with expand and fill off, so each keeps its natural height and any extra
    // height stays below the last row.
    for (GtkWidget* row : rows) gtk_box_pack_start(GTK_BOX(body), row, FALSE, FALSE, 0);
    return body;
}

void follow_pointer(GtkWidget* area, void* data, GCallback draw, GCallback press, GCallback motion,
                    GCallback release) {
    // A drawing area gets no button or motion events until these masks are added; without them the
    // press, motion and release handlers would never run.
    gtk_widget_add_events(
        area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(area, "draw", draw, data);
    g_signal_connect(area, "button-press-event", press, data);
    g_signal_connect(area, "motion-notify-event", motion, data);
    g_signal_connect(area, "button-release-event", release, data);
}

}  // namespace jzsane::ui
