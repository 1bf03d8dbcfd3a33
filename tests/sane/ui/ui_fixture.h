// What the dialog tests share: the virtual scanner set up for this process,
// GTK on the test display, widgets found by name, and the checks every window
// passes (its widget tree against the committed one, a screenshot in the build
// folder, no text cut off or drawn without a font).
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "jzsane.h"
#include "jzsane_ui.h"

namespace ui_test {

inline constexpr uint32_t kDeviceId = 0x30720520;

// The entry points as the backend hands them to its dialogs.
const sane_api_table& api();

// Runs pending GTK work until none is left (and the window is drawn).
void settle();
void wait_ms(int ms);

GtkWidget* find(GtkWidget* root, const char* name);
GtkWidget* find_toplevel(const char* name);
// The button showing that text; null when none.
GtkWidget* find_labelled(GtkWidget* root, const char* label);
std::string entry_text(GtkWidget* root, const char* name);
std::string combo_text(GtkWidget* combo);
void set_entry(GtkWidget* root, const char* name, const char* text);
void click(GtkWidget* root, const char* name);
// A left-button press, motion or release at (x, y) in the widget's window.
void send_pointer(GtkWidget* widget, GdkEventType type, double x, double y);

// The window's tree compared with tests/sane/ui/trees/<name>.tree, a PNG
// of it in the build folder, and every label fully shown in a real font.
void check_window(GtkWidget* window, const std::string& name);

// A backend session on the virtual scanner's first device.
class device_test : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    int option(const char* title) const;
    SANE_Word word(const char* title) const;
    std::string text(const char* title) const;

    SANE_Handle handle_ = nullptr;
};

}  // namespace ui_test
