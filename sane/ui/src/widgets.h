// The small widget arrangements every dialog repeats.
#pragma once

#include <gtk/gtk.h>

#include <initializer_list>
#include <string>

namespace jzsane::ui {

// A label in front of a field, aligned to the start.
GtkWidget* field_label(const char* text);
// An edit that shows a value the user cannot change.
GtkWidget* read_only_entry(const char* name, const std::string& text, int width_chars);
GtkWidget* named_button(const char* text, const char* name, GCallback clicked, void* data);
// The buttons at the end of a dialog, in this order.
GtkWidget* button_row(const char* name, std::initializer_list<GtkWidget*> buttons);
// The rows of a dialog from top to bottom, inside its border.
GtkWidget* dialog_body(const char* name, std::initializer_list<GtkWidget*> rows);
// A drawing area that draws itself and follows the pointer's drags.
void follow_pointer(GtkWidget* area, void* data, GCallback draw, GCallback press, GCallback motion,
                    GCallback release);

}  // namespace jzsane::ui
