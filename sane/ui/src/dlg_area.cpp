/*
 * Edits a scan area held in millimetres against the paper size the driver reports. The constructor
 * reads the paper size through io_control, the DPI from the resolution option and the area from
 * the four edge options, then builds the entries and the preview. Typing in the entries and
 * dragging in the preview both change area_. show_area copies area_ back into the entries under
 * the updating_ guard and redraws. accept clamps the area, writes it to the edge options and
 * records each successful write; run blocks in a modal loop until OK, cancel or close ends it.
 */
#include "dlg_area.h"

#include <scanner.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "widgets.h"

namespace jzsane::ui {
namespace {

// Half-width in pixels of the square around a handle that hit() accepts; on_draw paints each
// handle as a square of this full side centred on the point.
constexpr double kHandleSize = 6;
// Minimum size requested for the preview; placement() still fits the paper to whatever size is
// actually allocated.
constexpr int kPreviewWidth = 220, kPreviewHeight = 280;

}  // namespace

dlg_area::dlg_area(GtkWindow* owner, const device_port& port, const area_options& options,
                   const settings_recorder& recorder)
    : dlg_base(owner, nullptr, nullptr),
      port_(port),
      options_(options),
      recorder_(recorder),
      unit_combo_(named(gtk_combo_box_text_new(), "area-unit")),
      preview_(named(gtk_drawing_area_new(), "area-preview")) {
    gtk_widget_set_name(window_, "dlg_area");
    gtk_window_set_title(GTK_WINDOW(window_), "自定义扫描区域");
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);

    // Empty when there is no paper option or its text is unavailable; the paper size then stays 0
    // and placement() yields scale 0.
    const std::string paper = options_.paper ? port_.text(options_.paper).value_or("") : "";
    if (!paper.empty()) {
        // io_control takes a mutable pointer, so the name is copied into a null-terminated buffer
        // of its own.
        std::vector<char> name(paper.begin(), paper.end());
        name.push_back('\0');
        unsigned int size = 0;
        if (port_.io_control(JZ_SCANNER_CONTROL_GET_PAPER_SIZE, name.data(), &size) ==
            SANE_STATUS_GOOD) {
            // The reply packs the width into the low 16 bits and the height into the high 16:
            // 0x012A00D2 gives width 210 and height 298.
            paper_width_ = size & 0xFFFF;
            paper_height_ = size >> 16;
        }
    }
    if (options_.resolution) {
        if (const SANE_Option_Descriptor* d = port_.descriptor(options_.resolution)) {
            // word_number interprets the word according to the descriptor's type, and the result
            // is rounded to whole dots per inch.
            dpi_ = static_cast<int>(
                std::lround(word_number(d->type, port_.word(options_.resolution).value_or(0))));
        }
    }
    // An option index of 0 means the option is absent and reads as 0 mm; present options are SANE
    // fixed-point values.
    auto mm = [&](int option) { return option ? SANE_UNFIX(port_.word(option).value_or(0)) : 0.0; };
    // The options hold edges, while area_ holds an origin plus a size, so right and bottom become
    // width and height here.
    area_ = {mm(options_.left), mm(options_.top), mm(options_.right) - mm(options_.left),
             mm(options_.bottom) - mm(options_.top)};

    // on_unit casts the active index straight to area_unit, so this order has to match that enum.
    for (const char* unit : {"毫米（mm）", "英寸（inch）", "像素（px）"}) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(unit_combo_), unit);
    }
    // Set before "changed" is connected, so on_unit does not run during construction.
    gtk_combo_box_set_active(GTK_COMBO_BOX(unit_combo_), 0);
    g_signal_connect(unit_combo_, "changed", G_CALLBACK(on_unit), this);

    GtkWidget* fields = named(gtk_grid_new(), "area-fields");
    gtk_grid_set_row_spacing(GTK_GRID(fields), 6);
    gtk_grid_set_column_spacing(GTK_GRID(fields), 8);
    gtk_container_set_border_width(GTK_CONTAINER(fields), 8);
    gtk_grid_attach(GTK_GRID(fields), field_label("单位："), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(fields), unit_combo_, 1, 0, 1, 1);
    const char* names[] = {"area-left", "area-top", "area-width", "area-height"};
    const char* titles[] = {"左：", "上：", "宽：", "高："};
    // edits_ order is left, top, width, height; show_area and edit_changed index it the same way.
    for (int i = 0; i < 4; ++i) {
        edits_[i] = named(gtk_entry_new(), names[i]);
        gtk_entry_set_width_chars(GTK_ENTRY(edits_[i]), 10);
        g_signal_connect(edits_[i], "changed", G_CALLBACK(on_edit), this);
        gtk_grid_attach(GTK_GRID(fields), field_label(titles[i]), 0, i + 1, 1, 1);
        gtk_grid_attach(GTK_GRID(fields), edits_[i], 1, i + 1, 1, 1);
    }
    // Restoring sets the area to the whole paper.
    GtkWidget* restore = named_button("恢复区域", "area-restore", G_CALLBACK(on_restore), this);
    gtk_grid_attach(GTK_GRID(fields), restore, 1, 5, 1, 1);
    GtkWidget* group = named(gtk_frame_new("区域设置"), "area-group");
    gtk_container_add(GTK_CONTAINER(group), fields);

    GtkWidget* info = named(gtk_grid_new(), "area-info");
    gtk_grid_set_row_spacing(GTK_GRID(info), 6);
    gtk_grid_set_column_spacing(GTK_GRID(info), 8);
    gtk_grid_attach(GTK_GRID(info), field_label("纸张尺寸："), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(info), read_only_entry("area-paper", paper, 12), 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(info), field_label("DPI（像素/英寸）："), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(info), read_only_entry("area-dpi", std::to_string(dpi_), 12), 1, 1, 1,
                    1);

    GtkWidget* side = named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8), "area-side");
    gtk_box_pack_start(GTK_BOX(side), info, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(side), group, FALSE, FALSE, 0);

    gtk_widget_set_size_request(preview_, kPreviewWidth, kPreviewHeight);
    // The draw and pointer handlers all receive this dialog as their data.
    follow_pointer(preview_, this, G_CALLBACK(on_draw), G_CALLBACK(on_press), G_CALLBACK(on_motion),
                   G_CALLBACK(on_release));
    GtkWidget* frame = named(gtk_frame_new(nullptr), "area-preview-frame");
    gtk_container_add(GTK_CONTAINER(frame), preview_);

    GtkWidget* top = named(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12), "area-top-row");
    gtk_box_pack_start(GTK_BOX(top), frame, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(top), side, FALSE, FALSE, 0);

    GtkWidget* buttons = button_row(
        "area-buttons", {named_button("确定", "area-ok", G_CALLBACK(on_ok), this),
                         named_button("取消", "area-cancel", G_CALLBACK(on_cancel), this)});
    gtk_container_add(GTK_CONTAINER(window_), dialog_body("area-body", {top, buttons}));
    // Fills the entries from the area read above; the entries are created before this call, so
    // show_area can write to them.
    show_area();
}

// Blocks in the nested loop until OK, cancel or the close button calls finish; the window is only
// hidden here and is destroyed by dlg_base.
bool dlg_area::run() {
    show();
    loop_.run();
    gtk_widget_hide(window_);
    return accepted_;
}

// updating_ makes edit_changed ignore the "changed" signals that set_text fires, so rounded text
// is not parsed back into area_.
void dlg_area::show_area() {
    updating_ = true;
    const double values[] = {area_.left, area_.top, area_.width, area_.height};
    for (int i = 0; i < 4; ++i) {
        gtk_entry_set_text(GTK_ENTRY(edits_[i]),
                           unit_text(mm_to_unit(values[i], unit_, dpi_), unit_).c_str());
    }
    updating_ = false;
    gtk_widget_queue_draw(preview_);
}

// Parses all four entries. Only text that is entirely a number updates its value, so empty or
// "12abc" leaves it unchanged. In inches, "1" becomes unit_to_mm(1, inch, dpi_).
void dlg_area::edit_changed() {
    if (updating_) return;
    double* values[] = {&area_.left, &area_.top, &area_.width, &area_.height};
    for (int i = 0; i < 4; ++i) {
        const char* text = gtk_entry_get_text(GTK_ENTRY(edits_[i]));
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end != text && *end == '\0') *values[i] = unit_to_mm(value, unit_, dpi_);
    }
    gtk_widget_queue_draw(preview_);
}

void dlg_area::accept() {
    // Clamped before writing, so typed values outside the paper are pulled in before they reach
    // the device.
    area_ = clamp_to_paper(area_, paper_width_, paper_height_);
    write(options_.left, area_.left);
    write(options_.top, area_.top);
    // The options take edges, so the size is added back onto the origin.
    write(options_.right, area_.left + area_.width);
    write(options_.bottom, area_.top + area_.height);
    accepted_ = true;
    loop_.finish();
}

// Skips absent options. The recorder only sees values the device accepted; the info flags are not
// used.
void dlg_area::write(int option, double mm) {
    if (!option) return;
    SANE_Word word = SANE_FIX(mm);
    SANE_Int info = 0;
    if (port_.set_word(option, &word, &info) == SANE_STATUS_GOOD) recorder_.word(option, word);
}

// Fits the paper inside a 10 px margin. For a 220x280 preview and 210x297 mm paper: scale =
// min(200/210, 260/297) = 0.875, x0 = (220 - 183.75)/2 ≈ 18.1, y0 = (280 - 259.9)/2 ≈ 10.1.
void dlg_area::placement(double& x0, double& y0, double& scale) const {
    const double width = gtk_widget_get_allocated_width(preview_);
    const double height = gtk_widget_get_allocated_height(preview_);
    constexpr double margin = 10;
    scale = 0;
    // With no paper size the scale stays 0, so everything collapses to the centre and drag_to
    // ignores movement.
    if (paper_width_ > 0 && paper_height_ > 0) {
        scale =
            std::min((width - 2 * margin) / paper_width_, (height - 2 * margin) / paper_height_);
    }
    x0 = (width - paper_width_ * scale) / 2;
    y0 = (height - paper_height_ * scale) / 2;
}

// Returns widget pixel positions; the index of each point is the handle number that drag_to
// decodes.
std::array<std::array<double, 2>, 8> dlg_area::handles() const {
    double x0, y0, scale;
    placement(x0, y0, scale);
    const double l = x0 + area_.left * scale, t = y0 + area_.top * scale;
    const double r = l + area_.width * scale, b = t + area_.height * scale;
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    // Corners clockwise from the top left, then the edge middles: top, right, bottom, left.
    return {{{l, t}, {r, t}, {r, b}, {l, b}, {cx, t}, {r, cy}, {cx, b}, {l, cy}}};
}

// Handles are tested in index order, so on a tiny area a corner wins over an edge middle. A point
// strictly inside the rectangle means move; anything else means none.
int dlg_area::hit(double x, double y) const {
    const auto points = handles();
    for (int i = 0; i < 8; ++i) {
        if (std::abs(x - points[i][0]) <= kHandleSize &&
            std::abs(y - points[i][1]) <= kHandleSize) {
            return i;
        }
    }
    // points[0] is the top-left corner and points[2] the bottom-right.
    if (x > points[0][0] && x < points[2][0] && y > points[0][1] && y < points[2][1]) return move;
    return none;
}

// Offsets are measured from the press point and applied to drag_start_, not added per event, so
// clamping in one event causes no drift.
void dlg_area::drag_to(double x, double y) {
    double x0, y0, scale;
    placement(x0, y0, scale);
    if (scale <= 0) return;
    const double dx = (x - drag_x_) / scale, dy = (y - drag_y_) / scale;
    const area_rect s = drag_start_;
    double left = s.left, top = s.top, right = s.left + s.width, bottom = s.top + s.height;
    // Corners move two edges and edge middles move one: handle 3 (bottom left) moves left and
    // bottom, handle 7 moves only the left edge.
    const bool moves_left = dragging_ == 0 || dragging_ == 3 || dragging_ == 7;
    const bool moves_right = dragging_ == 1 || dragging_ == 2 || dragging_ == 5;
    const bool moves_top = dragging_ == 0 || dragging_ == 1 || dragging_ == 4;
    const bool moves_bottom = dragging_ == 2 || dragging_ == 3 || dragging_ == 6;
    // A move keeps the size and lets clamp_to_paper settle the position.
    if (dragging_ == move) {
        area_ = clamp_to_paper({s.left + dx, s.top + dy, s.width, s.height}, paper_width_,
                               paper_height_);
    } else {
        // Each edge stays between the paper border and the opposite edge, so the size never goes
        // negative. Dragging the left edge past the right one stops at zero width.
        if (moves_left) left = std::clamp(left + dx, 0.0, right);
        if (moves_right) right = std::clamp(right + dx, left, paper_width_);
        if (moves_top) top = std::clamp(top + dy, 0.0, bottom);
        if (moves_bottom) bottom = std::clamp(bottom + dy, top, paper_height_);
        area_ = {left, top, right - left, bottom - top};
    }
    show_area();
}

// Only the display unit changes; area_ stays in millimetres and show_area rewrites the entries in
// the new unit.
void dlg_area::on_unit(GtkComboBox* combo, dlg_area* self) {
    const int index = gtk_combo_box_get_active(combo);
    if (index < 0) return;
    self->unit_ = static_cast<area_unit>(index);
    self->show_area();
}

void dlg_area::on_restore(GtkButton*, dlg_area* self) {
    self->area_ = {0, 0, self->paper_width_, self->paper_height_};
    self->show_area();
}

// Returning TRUE keeps GTK from destroying the window; run hides it and dlg_base destroys it.
gboolean dlg_area::on_delete(GtkWidget*, GdkEvent*, dlg_area* self) {
    self->loop_.finish();
    return TRUE;
}

// Paints the paper white with a grey border, the area as a translucent blue fill with a solid
// outline, then the handles.
gboolean dlg_area::on_draw(GtkWidget*, cairo_t* cr, dlg_area* self) {
    double x0, y0, scale;
    self->placement(x0, y0, scale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x0, y0, self->paper_width_ * scale, self->paper_height_ * scale);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const auto points = self->handles();
    cairo_set_source_rgba(cr, 0.2, 0.45, 0.85, 0.25);
    cairo_rectangle(cr, points[0][0], points[0][1], points[2][0] - points[0][0],
                    points[2][1] - points[0][1]);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.2, 0.45, 0.85);
    cairo_stroke(cr);
    for (const auto& p : points) {
        cairo_rectangle(cr, p[0] - kHandleSize / 2, p[1] - kHandleSize / 2, kHandleSize,
                        kHandleSize);
    }
    // All eight handle squares share one path and are filled together.
    cairo_fill(cr);
    return FALSE;
}

// Only the left button starts a drag. A press that hits nothing sets dragging_ to none, so motion
// and release ignore it.
gboolean dlg_area::on_press(GtkWidget*, GdkEventButton* event, dlg_area* self) {
    if (event->button != 1) return FALSE;
    self->dragging_ = self->hit(event->x, event->y);
    self->drag_x_ = event->x;
    self->drag_y_ = event->y;
    self->drag_start_ = self->area_;
    return TRUE;
}

gboolean dlg_area::on_motion(GtkWidget*, GdkEventMotion* event, dlg_area* self) {
    if (self->dragging_ == none) return FALSE;
    self->drag_to(event->x, event->y);
    return TRUE;
}

// Applies the release position once more before ending the drag.
gboolean dlg_area::on_release(GtkWidget*, GdkEventButton* event, dlg_area* self) {
    if (self->dragging_ == none) return FALSE;
    self->drag_to(event->x, event->y);
    self->dragging_ = none;
    return TRUE;
}

}  // namespace jzsane::ui
