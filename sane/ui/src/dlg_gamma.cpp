/*
 * Edits tone curves read from the driver as one block, with one curve per channel and a single
 * grey channel when the reply is short. curve() selects the channel's curve by channel_, and
 * selected_ indexes a point on it. Dragging, typing and clicking all go through move_point or hit,
 * which keep point inputs in order. show_point shows the selected point in the entries under the
 * updating_ guard. accept writes every curve back in one block.
 */
#include "dlg_gamma.h"

#include <scanner.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "widgets.h"

namespace jzsane::ui {
namespace {

// 256 steps plus a 12 px margin on each side; placement subtracts those 24 px.
constexpr int kAreaSize = 256 + 2 * 12;
// Pointer distance in pixels, per axis, within which a click picks an existing point.
constexpr double kPick = 6;

}  // namespace

dlg_gamma::dlg_gamma(GtkWindow* owner, const device_port& port)
    : dlg_base(owner, nullptr, nullptr),
      port_(port),
      scheme_(named(gtk_combo_box_text_new(), "gamma-scheme")),
      channel_combo_(named(gtk_combo_box_text_new(), "gamma-channel")),
      area_(named(gtk_drawing_area_new(), "gamma-curve")),
      input_(named(gtk_entry_new(), "gamma-input")),
      output_(named(gtk_entry_new(), "gamma-output")) {
    gtk_widget_set_name(window_, "dlg_gamma");
    gtk_window_set_title(GTK_WINDOW(window_), "自定义色调曲线");
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);

    // Zero-filled, so a short reply leaves the rest of the block zero.
    std::array<uint8_t, kCurveBlockSize> block{};
    unsigned int length = block.size();
    // A failed read is treated as an empty reply: length 0, so the dialog is grey and curves are
    // parsed from no bytes.
    if (port_.io_control(JZ_SCANNER_CONTROL_GET_TONE_CURVE, block.data(), &length) !=
        SANE_STATUS_GOOD) {
        length = 0;
    }
    // A device without colour curves answers with less than a block.
    grey_ = length < 2;
    // min keeps the parse inside the block even if the driver reports a larger length.
    curves_ = read_curve_block(block.data(), std::min<size_t>(length, block.size()));

    for (const tone_scheme& scheme : tone_schemes()) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(scheme_), scheme.name);
    }
    // Grey offers one channel, so channel_ can only be 0.
    if (grey_) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(channel_combo_), "灰");
    } else {
        for (const char* channel : {"RGB", "红", "绿", "蓝"}) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(channel_combo_), channel);
        }
    }
    // Set before the handlers are connected, so they do not run during construction; the scheme
    // combo starts with no selection.
    gtk_combo_box_set_active(GTK_COMBO_BOX(channel_combo_), 0);
    g_signal_connect(scheme_, "changed", G_CALLBACK(on_scheme), this);
    g_signal_connect(channel_combo_, "changed", G_CALLBACK(on_channel), this);

    GtkWidget* choices = named(gtk_grid_new(), "gamma-choices");
    gtk_grid_set_row_spacing(GTK_GRID(choices), 6);
    gtk_grid_set_column_spacing(GTK_GRID(choices), 8);
    gtk_grid_attach(GTK_GRID(choices), field_label("色调方案："), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(choices), scheme_, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(choices), field_label("颜色通道："), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(choices), channel_combo_, 1, 1, 1, 1);
    GtkWidget* reset = named_button("初始化", "gamma-reset", G_CALLBACK(on_reset), this);
    gtk_grid_attach(GTK_GRID(choices), reset, 2, 1, 1, 1);

    gtk_widget_set_size_request(area_, kAreaSize, kAreaSize);
    follow_pointer(area_, this, G_CALLBACK(on_draw), G_CALLBACK(on_press), G_CALLBACK(on_motion),
                   G_CALLBACK(on_release));
    GtkWidget* frame = named(gtk_frame_new(nullptr), "gamma-curve-frame");
    gtk_widget_set_halign(frame, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(frame), area_);

    GtkWidget* point = named(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8), "gamma-point");
    // Both entries share on_edit, and point_edited always reads both of them.
    for (auto [text, edit] : {std::pair{"输入：", input_}, std::pair{"输出：", output_}}) {
        gtk_entry_set_width_chars(GTK_ENTRY(edit), 5);
        g_signal_connect(edit, "changed", G_CALLBACK(on_edit), this);
        gtk_box_pack_start(GTK_BOX(point), field_label(text), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(point), edit, FALSE, FALSE, 0);
    }

    GtkWidget* buttons = button_row(
        "gamma-buttons", {named_button("确定", "gamma-ok", G_CALLBACK(on_ok), this),
                          named_button("取消", "gamma-cancel", G_CALLBACK(on_cancel), this)});
    gtk_container_add(GTK_CONTAINER(window_),
                      dialog_body("gamma-body", {choices, frame, point, buttons}));
    show_point();
}

bool dlg_gamma::run() {
    show();
    loop_.run();
    gtk_widget_hide(window_);
    return accepted_;
}

// Clamps selected_ to the current curve's last index, which covers a channel switch or a reset to
// a shorter curve.
void dlg_gamma::show_point() {
    selected_ = std::clamp(selected_, 0, static_cast<int>(curve().size()) - 1);
    const curve_point& p = curve()[static_cast<size_t>(selected_)];
    updating_ = true;
    gtk_entry_set_text(GTK_ENTRY(input_), std::to_string(p.in).c_str());
    gtk_entry_set_text(GTK_ENTRY(output_), std::to_string(p.out).c_str());
    updating_ = false;
    gtk_widget_queue_draw(area_);
}

// Both entries must parse completely as base-10 numbers; empty or partial text such as "12a"
// leaves the point untouched.
void dlg_gamma::point_edited() {
    if (updating_) return;
    const char* in_text = gtk_entry_get_text(GTK_ENTRY(input_));
    const char* out_text = gtk_entry_get_text(GTK_ENTRY(output_));
    char* in_end = nullptr;
    char* out_end = nullptr;
    const long in = std::strtol(in_text, &in_end, 10);
    const long out = std::strtol(out_text, &out_end, 10);
    if (in_end == in_text || *in_end || out_end == out_text || *out_end) return;
    move_point(selected_, static_cast<int>(in), static_cast<int>(out));
    gtk_widget_queue_draw(area_);
}

// The output is clamped to 0..255. An inner input stays strictly between its neighbours, so inputs
// keep rising: with neighbours at 64 and 128, an input of 200 becomes 127.
void dlg_gamma::move_point(int index, int in, int out) {
    tone_curve& c = curve();
    const size_t i = static_cast<size_t>(index);
    c[i].out = std::clamp(out, 0, 255);
    // End points keep their inputs; inner points stay between their neighbours.
    if (i > 0 && i + 1 < c.size()) c[i].in = std::clamp(in, c[i - 1].in + 1, c[i + 1].in - 1);
}

// Every channel's curve is written, including untouched ones; grey_ tells write_curve_block how to
// lay the block out.
void dlg_gamma::accept() {
    std::array<uint8_t, kCurveBlockSize> block = write_curve_block(curves_, grey_);
    unsigned int length = block.size();
    port_.io_control(JZ_SCANNER_CONTROL_SET_TONE_CURVE, block.data(), &length);
    accepted_ = true;
    loop_.finish();
}

// Fits a square into the smaller side less 24 px; the 0.1 floor keeps the divisions in hit and
// on_motion away from zero. For 280x280: scale ≈ 1.004, x0 = 12, y0 = 268.
void dlg_gamma::placement(double& x0, double& y0, double& scale) const {
    const double width = gtk_widget_get_allocated_width(area_);
    const double height = gtk_widget_get_allocated_height(area_);
    scale = std::max(0.1, (std::min(width, height) - 24) / 255.0);
    x0 = (width - 255 * scale) / 2;
    y0 = (height + 255 * scale) / 2;  // output 0 at the bottom
}

// Returns the first point within kPick on both axes. Otherwise it inserts a point at the click and
// returns its index, or returns -1.
int dlg_gamma::hit(double x, double y) {
    double x0, y0, scale;
    placement(x0, y0, scale);
    const tone_curve& c = curve();
    for (size_t i = 0; i < c.size(); ++i) {
        if (std::abs(x - (x0 + c[i].in * scale)) <= kPick &&
            std::abs(y - (y0 - c[i].out * scale)) <= kPick) {
            return static_cast<int>(i);
        }
    }
    const int in = static_cast<int>(std::lround((x - x0) / scale));
    const int out = static_cast<int>(std::lround((y0 - y) / scale));
    // No point is added at or beyond the end inputs 0 and 255, or once the curve holds
    // kMaxInnerPoints inner points.
    if (in <= 0 || in >= 255 || c.size() >= kMaxInnerPoints + 2) return -1;
    // A click elsewhere adds a point there, unless one has that input.
    auto at = std::lower_bound(c.begin(), c.end(), in,
                               [](const curve_point& p, int v) { return p.in < v; });
    if (at->in == in) return -1;
    at = curve().insert(at, {in, std::clamp(out, 0, 255)});
    // The index comes from the iterator that insert returns, so it stays valid even if the insert
    // reallocated.
    return static_cast<int>(at - c.begin());
}

// A scheme sets only the first curve and resets every other channel to identity.
void dlg_gamma::on_scheme(GtkComboBox* combo, dlg_gamma* self) {
    const int index = gtk_combo_box_get_active(combo);
    if (index < 0) return;
    self->curves_.fill(identity_curve());
    self->curves_[0] = tone_schemes()[static_cast<size_t>(index)].curve;
    self->selected_ = 0;
    self->show_point();
}

// The combo index is the curves_ index: 0 for RGB or grey, then red, green and blue.
void dlg_gamma::on_channel(GtkComboBox* combo, dlg_gamma* self) {
    const int index = gtk_combo_box_get_active(combo);
    if (index < 0) return;
    self->channel_ = index;
    self->selected_ = 0;
    self->show_point();
}

// Resets only the channel on show.
void dlg_gamma::on_reset(GtkButton*, dlg_gamma* self) {
    self->curve() = identity_curve();
    self->selected_ = 0;
    self->show_point();
}

gboolean dlg_gamma::on_delete(GtkWidget*, GdkEvent*, dlg_gamma* self) {
    self->loop_.finish();
    return TRUE;
}

// Draws the square, the curve through its 256-entry table in the channel's colour (black for
// grey), then the points, with the selected one larger.
gboolean dlg_gamma::on_draw(GtkWidget*, cairo_t* cr, dlg_gamma* self) {
    double x0, y0, scale;
    self->placement(x0, y0, scale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x0, y0 - 255 * scale, 255 * scale, 255 * scale);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    static const double colours[][3] = {{0, 0, 0}, {0.8, 0, 0}, {0, 0.6, 0}, {0, 0, 0.8}};
    const double* colour = colours[self->grey_ ? 0 : self->channel_];
    cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
    const std::array<uint8_t, 256> table = curve_table(self->curve());
    for (int i = 0; i < 256; ++i) {
        const double x = x0 + i * scale, y = y0 - table[static_cast<size_t>(i)] * scale;
        if (i == 0) {
            cairo_move_to(cr, x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
    }
    cairo_stroke(cr);
    const tone_curve& c = self->curve();
    for (size_t i = 0; i < c.size(); ++i) {
        const double size = static_cast<int>(i) == self->selected_ ? 8 : 6;
        cairo_rectangle(cr, x0 + c[i].in * scale - size / 2, y0 - c[i].out * scale - size / 2, size,
                        size);
        cairo_fill(cr);
    }
    return FALSE;
}

// A click on empty space can add a point, which is then selected and dragged. A miss still
// consumes the press.
gboolean dlg_gamma::on_press(GtkWidget*, GdkEventButton* event, dlg_gamma* self) {
    if (event->button != 1) return FALSE;
    const int index = self->hit(event->x, event->y);
    if (index < 0) return TRUE;
    self->selected_ = index;
    self->dragging_ = true;
    self->show_point();
    return TRUE;
}

// Converts the pointer to input and output steps; move_point keeps end points at their inputs, so
// they only move up and down.
gboolean dlg_gamma::on_motion(GtkWidget*, GdkEventMotion* event, dlg_gamma* self) {
    if (!self->dragging_) return FALSE;
    double x0, y0, scale;
    self->placement(x0, y0, scale);
    self->move_point(self->selected_, static_cast<int>(std::lround((event->x - x0) / scale)),
                     static_cast<int>(std::lround((y0 - event->y) / scale)));
    self->show_point();
    return TRUE;
}

gboolean dlg_gamma::on_release(GtkWidget*, GdkEventButton*, dlg_gamma* self) {
    self->dragging_ = false;
    return TRUE;
}

}  // namespace jzsane::ui
