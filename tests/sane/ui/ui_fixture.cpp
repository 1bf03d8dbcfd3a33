/*
 * Sets up a virtual scanner for the UI tests and gives them helpers over GTK and the driver. A
 * static environment object, built before main, writes the device list to a fresh temporary folder
 * and points the driver's environment variables at it. For each test, device_test then initialises
 * the driver, opens the first device and restores its defaults. The lookup helpers find widgets by
 * name, by button label or by toplevel name; settle and wait_ms pump the GTK main loop; set_entry,
 * click and send_pointer drive widgets directly. check_window screenshots a window, checks its
 * labels for missing glyphs and clipping, and compares a text dump of its widget tree with a
 * stored reference.
 */
#include "ui_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace ui_test {
namespace {

// Five duplex sheets per load; the slow device leaves time to cancel; the
// empty one cannot start.
constexpr const char* kDevices = R"([
  {"name": "vs-dialogs", "vid": 12402, "pid": 1312, "speed": 0, "paper": 5, "reload": true,
   "source": {"kind": "generated", "paper": "A6"}},
  {"name": "vs-slow", "vid": 12402, "pid": 1313, "speed": 30, "paper": 50, "reload": true,
   "source": {"kind": "generated", "paper": "A6"}},
  {"name": "vs-empty", "vid": 12402, "pid": 1314, "speed": 0, "paper": 0, "reload": false}
])";

// Built during static initialisation, so the variables are set before any test calls the driver.
// mkdtemp replaces the X's in place, and the whole run aborts if no folder can be made. Only the
// device file is written; the config folder is only named.
struct environment {
    environment() {
        char folder[] = "/tmp/jzsane-ui-test-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        root = folder;
        std::ofstream(root + "/devices.json") << kDevices;
        setenv("SCANHOST_VSCANNER_DEVICES", (root + "/devices.json").c_str(), 1);
        setenv("SCANHOST_CONFIG_DIR", (root + "/config").c_str(), 1);
        setenv("TMPDIR", root.c_str(), 1);
    }
    std::string root;
} g_environment;

// Fills the API table's read slot so callers may pass a null length, in which case the count is
// discarded.
SANE_Status read_any(SANE_Handle handle, SANE_Byte* data, SANE_Int max, SANE_Int* length) {
    SANE_Int ignored = 0;
    return sane_jzsane_read(handle, data, max, length ? length : &ignored);
}

std::string type_name(GtkWidget* widget) { return G_OBJECT_TYPE_NAME(widget); }

// A grid's children row by row, others in their container's order.
std::vector<GtkWidget*> children_in_order(GtkWidget* container) {
    // The list belongs to the caller and is freed here; the widgets are not.
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    std::vector<GtkWidget*> children;
    for (GList* c = list; c; c = c->next) children.push_back(GTK_WIDGET(c->data));
    g_list_free(list);
    if (GTK_IS_GRID(container)) {
        // Sorting by the pair (top, left) orders cells row by row: a cell at row 0, column 1 comes
        // before one at row 1, column 0.
        auto position = [container](GtkWidget* child) {
            int left = 0, top = 0;
            gtk_container_child_get(GTK_CONTAINER(container), child, "left-attach", &left,
                                    "top-attach", &top, nullptr);
            return std::pair{top, left};
        };
        std::sort(children.begin(), children.end(),
                  [&](GtkWidget* a, GtkWidget* b) { return position(a) < position(b); });
    }
    return children;
}

// One line per widget: its type, name, the text it shows and whether it can be used.
void dump(GtkWidget* widget, int depth, std::ostringstream& out) {
    // Hidden widgets and everything beneath them are left out, so the tree shows only what is on
    // screen.
    if (!gtk_widget_get_visible(widget)) return;
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << type_name(widget);
    const char* name = gtk_widget_get_name(widget);
    // GTK names a widget after its type unless a name is set, so only set names are printed.
    if (name && std::strcmp(name, type_name(widget).c_str()) != 0) out << " #" << name;
    if (GTK_IS_LABEL(widget)) out << " \"" << gtk_label_get_text(GTK_LABEL(widget)) << '"';
    if (GTK_IS_WINDOW(widget) && gtk_window_get_title(GTK_WINDOW(widget))) {
        out << " \"" << gtk_window_get_title(GTK_WINDOW(widget)) << '"';
    }
    if (GTK_IS_FRAME(widget) && gtk_frame_get_label(GTK_FRAME(widget))) {
        out << " \"" << gtk_frame_get_label(GTK_FRAME(widget)) << '"';
    }
    if (!gtk_widget_get_sensitive(widget)) out << " (disabled)";
    out << '\n';
    // Tab labels are not among a notebook's container children, so each label is written first and
    // its page one level deeper. The return keeps the pages from being written a second time.
    if (GTK_IS_NOTEBOOK(widget)) {
        GtkNotebook* tabs = GTK_NOTEBOOK(widget);
        for (int i = 0; i < gtk_notebook_get_n_pages(tabs); ++i) {
            GtkWidget* page = gtk_notebook_get_nth_page(tabs, i);
            dump(gtk_notebook_get_tab_label(tabs, page), depth + 1, out);
            dump(page, depth + 2, out);
        }
        return;
    }
    // A combo box's parts are GTK's own.
    if (GTK_IS_CONTAINER(widget) && !GTK_IS_COMBO_BOX(widget)) {
        for (GtkWidget* child : children_in_order(widget)) dump(child, depth + 1, out);
    }
}

void check_labels(GtkWidget* widget) {
    if (!gtk_widget_get_visible(widget)) return;
    // Only mapped labels have an allocation worth comparing.
    if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget)) {
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
        const char* text = gtk_label_get_text(GTK_LABEL(widget));
        // Pango counts the glyphs that the available fonts cannot draw.
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << "no font for: " << text;
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        GtkAllocation box;
        gtk_widget_get_allocation(widget, &box);
        // The laid-out text, in pixels, must fit in the space GTK gave the label.
        EXPECT_LE(width, box.width) << "cut off: " << text;
        EXPECT_LE(height, box.height) << "cut off: " << text;
    }
    // Tab labels are checked here because walking the children below reaches only the pages.
    if (GTK_IS_NOTEBOOK(widget)) {
        GtkNotebook* tabs = GTK_NOTEBOOK(widget);
        for (int i = 0; i < gtk_notebook_get_n_pages(tabs); ++i) {
            check_labels(gtk_notebook_get_tab_label(tabs, gtk_notebook_get_nth_page(tabs, i)));
        }
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) check_labels(GTK_WIDGET(c->data));
        g_list_free(children);
    }
}

void screenshot(GtkWidget* window, const std::string& path) {
    // The surface is sized in device pixels, and the device scale lets the window draw in its own
    // units: a 400 × 300 window at scale 2 gives an 800 × 600 image.
    const int scale = gtk_widget_get_scale_factor(window);
    const int width = gtk_widget_get_allocated_width(window);
    const int height = gtk_widget_get_allocated_height(window);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(window, cr);
    cairo_destroy(cr);
    // The image is written to the working folder.
    EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(surface);
}

GtkWidget* find_in(GtkWidget* widget, const char* name) {
    // Depth-first, visiting the widget before its children; the first match ends the search, and
    // null means there is none.
    if (std::strcmp(gtk_widget_get_name(widget), name) == 0) return widget;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        GtkWidget* found = nullptr;
        for (GList* c = children; c && !found; c = c->next) {
            found = find_in(GTK_WIDGET(c->data), name);
        }
        g_list_free(children);
        if (found) return found;
    }
    return nullptr;
}

}  // namespace

// The entries must stay in the order of sane_api_table's fields.
const sane_api_table& api() {
    static const sane_api_table table = {
        sane_jzsane_get_devices,    sane_jzsane_open,
        sane_jzsane_close,          sane_jzsane_get_option_descriptor,
        sane_jzsane_control_option, sane_jzsane_get_parameters,
        sane_jzsane_start,          read_any,
        sane_jzsane_cancel,         sane_jzsane_set_io_mode,
        sane_jzsane_get_select_fd,  sane_jzsane_strstatus,
        sane_jzsane_io_control,
    };
    return table;
}

void settle() {
    // Three rounds with short pauses, so events raised while handling earlier ones, such as new
    // timeouts or redraws, also get processed.
    for (int round = 0; round < 3; ++round) {
        while (gtk_events_pending()) gtk_main_iteration();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Keeps the main loop running for about ms milliseconds so timers and idle handlers fire
// meanwhile; with ms at 0 or less, nothing is processed.
void wait_ms(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (gtk_events_pending()) gtk_main_iteration();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

GtkWidget* find(GtkWidget* root, const char* name) {
    GtkWidget* widget = find_in(root, name);
    // A missing widget fails the test but null is still returned, so callers must check before
    // using it.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Searches depth-first for a button whose label equals the text, without looking inside buttons,
// and returns null when none matches.
GtkWidget* find_labelled(GtkWidget* root, const char* label) {
    if (GTK_IS_BUTTON(root) && gtk_button_get_label(GTK_BUTTON(root)) &&
        std::strcmp(gtk_button_get_label(GTK_BUTTON(root)), label) == 0) {
        return root;
    }
    GtkWidget* found = nullptr;
    if (GTK_IS_NOTEBOOK(root) || (GTK_IS_CONTAINER(root) && !GTK_IS_BUTTON(root))) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(root));
        for (GList* c = children; c && !found; c = c->next) {
            found = find_labelled(GTK_WIDGET(c->data), label);
        }
        g_list_free(children);
    }
    return found;
}

// Hidden windows don't count, so a dialog that has closed but still exists reads as absent. When
// several visible windows share the name, the last in the list is returned. The list is freed, but
// not the windows.
GtkWidget* find_toplevel(const char* name) {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w; w = w->next) {
        if (std::strcmp(gtk_widget_get_name(GTK_WIDGET(w->data)), name) == 0 &&
            gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            found = GTK_WIDGET(w->data);
        }
    }
    g_list_free(windows);
    return found;
}

std::string entry_text(GtkWidget* root, const char* name) {
    GtkWidget* entry = find(root, name);
    // Empty when the entry is missing; find() has already failed the test.
    return entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
}

std::string combo_text(GtkWidget* combo) {
    // The text GTK returns belongs to the caller, so it is copied and freed. No active item gives
    // an empty string.
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    const std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

void set_entry(GtkWidget* root, const char* name, const char* text) {
    GtkWidget* entry = find(root, name);
    ASSERT_NE(entry, nullptr);
    gtk_entry_set_text(GTK_ENTRY(entry), text);
    // Activating sends the same signal as pressing Enter, for widgets that take the text only
    // then.
    gtk_widget_activate(entry);
}

void click(GtkWidget* root, const char* name) {
    GtkWidget* button = find(root, name);
    ASSERT_NE(button, nullptr);
    gtk_button_clicked(GTK_BUTTON(button));
}

void send_pointer(GtkWidget* widget, GdkEventType type, double x, double y) {
    GdkEvent* event = gdk_event_new(type);
    // The event holds a reference to its window, which gdk_event_free drops, so one is taken here.
    // Coordinates are relative to that window.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    if (type == GDK_MOTION_NOTIFY) {
        event->motion.x = x;
        event->motion.y = y;
    } else {
        // Presses and releases use the first button.
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
    }
    // The event is delivered straight to the widget rather than through the event queue, so its
    // handlers have run when this returns.
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

void check_window(GtkWidget* window, const std::string& name) {
    // Layout follows the frame clock; a few frames let it catch up with the last change.
    wait_ms(100);
    // An unmapped window has no allocation to draw or measure.
    ASSERT_TRUE(gtk_widget_get_mapped(window)) << name;
    const char* scale = getenv("GDK_SCALE");
    const std::string suffix =
        scale && std::strcmp(scale, "1") != 0 ? std::string("@") + scale : "";
    screenshot(window, name + suffix + ".png");
    check_labels(window);

    std::ostringstream tree;
    dump(window, 0, tree);
    // References live under SCANHOST_SOURCE_DIR, or under the working folder when it is unset.
    const std::string reference =
        std::string(getenv("SCANHOST_SOURCE_DIR") ? getenv("SCANHOST_SOURCE_DIR") : ".") +
        "/tests/sane/ui/trees/" + name + ".tree";
    // With SCANHOST_UPDATE_UI_TREES set, the reference is overwritten before it is read, so the
    // comparison passes and the file holds the new tree.
    if (getenv("SCANHOST_UPDATE_UI_TREES")) std::ofstream(reference) << tree.str();
    std::ifstream in(reference);
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // The current tree is also left in the working folder, for diffing against the reference.
    std::ofstream(name + ".tree") << tree.str();
    EXPECT_EQ(tree.str(), expected) << "widget tree of " << name << " differs from " << reference
                                    << " (now in the build folder as " << name << ".tree)";
}

void device_test::SetUp() {
    // Only local devices are listed, and the first one is opened.
    ASSERT_EQ(sane_jzsane_init(nullptr, nullptr), SANE_STATUS_GOOD);
    const SANE_Device** devices = nullptr;
    ASSERT_EQ(sane_jzsane_get_devices(&devices, SANE_TRUE), SANE_STATUS_GOOD);
    ASSERT_NE(devices[0], nullptr);
    ASSERT_EQ(sane_jzsane_open(devices[0]->name, &handle_), SANE_STATUS_GOOD);
    // info receives the driver's report of what the set changed; it isn't checked.
    SANE_Int info = 0;
    // Every test starts from the device's defaults.
    ASSERT_EQ(sane_jzsane_control_option(handle_, option("恢复默认设置"), SANE_ACTION_SET_VALUE,
                                         nullptr, &info),
              SANE_STATUS_GOOD);
}

void device_test::TearDown() {
    // Only a handle that was opened is closed; exit runs either way to balance the init.
    if (handle_) sane_jzsane_close(handle_);
    sane_jzsane_exit();
}

int device_test::option(const char* title) const {
    // A linear search by title from option 1; the first match wins.
    for (int n = 1;; ++n) {
        const SANE_Option_Descriptor* d = sane_jzsane_get_option_descriptor(handle_, n);
        if (!d) break;
        if (d->title && std::strcmp(d->title, title) == 0) return n;
    }
    // Zero is returned when no option has the title, after the failure is recorded.
    ADD_FAILURE() << "no option " << title;
    return 0;
}

SANE_Word device_test::word(const char* title) const {
    // Stays 0 if the read fails.
    SANE_Word value = 0;
    EXPECT_EQ(
        sane_jzsane_control_option(handle_, option(title), SANE_ACTION_GET_VALUE, &value, nullptr),
        SANE_STATUS_GOOD);
    return value;
}

std::string device_test::text(const char* title) const {
    const int n = option(title);
    const SANE_Option_Descriptor* d = sane_jzsane_get_option_descriptor(handle_, n);
    // Four spare zero bytes keep the string terminated if the driver fills the option's full size;
    // with no descriptor, only those four bytes are used.
    std::vector<char> value(static_cast<size_t>(d ? d->size : 0) + 4, 0);
    EXPECT_EQ(sane_jzsane_control_option(handle_, n, SANE_ACTION_GET_VALUE, value.data(), nullptr),
              SANE_STATUS_GOOD);
    return value.data();
}

}  // namespace ui_test

// InitGoogleTest takes its own flags out of argv first. GTK is brought up only when there is a
// display, and failing to open it ends the run with 1.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The no-display tests run without one and must not bring GTK up here.
    if (getenv("DISPLAY") && !gtk_init_check(&argc, &argv)) return 1;
    return RUN_ALL_TESTS();
}
