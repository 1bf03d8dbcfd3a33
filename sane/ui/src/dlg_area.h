// The custom scan-area editor, opened modally from the settings window: the
// paper of the current paper size, the area typed in millimetres, inches or
// pixels or dragged in a preview, written to the four area options on "确定".
#pragma once

#include <array>

#include "area_units.h"
#include "dlg_base.h"
#include "dlg_page.h"

namespace jzsane::ui {

class dlg_area final : public dlg_base {
  public:
    dlg_area(GtkWindow* owner, const device_port& port, const area_options& options,
             const settings_recorder& recorder);

    // Shows the editor and returns when it is closed; true after "确定".
    bool run();

  private:
    enum handle_part { none = -1, move = 8 };  // 0..7: corners and edge middles

    void show_area();
    void edit_changed();
    void accept();
    void write(int option, double mm);
    int hit(double x, double y) const;
    void drag_to(double x, double y);
    // Paper placement in the preview: origin and pixels per millimetre.
    void placement(double& x0, double& y0, double& scale) const;
    std::array<std::array<double, 2>, 8> handles() const;

    static void on_unit(GtkComboBox*, dlg_area* self);
    static void on_edit(GtkEditable*, dlg_area* self) { self->edit_changed(); }
    static void on_restore(GtkButton*, dlg_area* self);
    static void on_ok(GtkButton*, dlg_area* self) { self->accept(); }
    static void on_cancel(GtkButton*, dlg_area* self) { self->loop_.finish(); }
    static gboolean on_delete(GtkWidget*, GdkEvent*, dlg_area* self);
    static gboolean on_draw(GtkWidget* widget, cairo_t* cr, dlg_area* self);
    static gboolean on_press(GtkWidget*, GdkEventButton* event, dlg_area* self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, dlg_area* self);
    static gboolean on_release(GtkWidget*, GdkEventButton*, dlg_area* self);

    const device_port& port_;
    const area_options options_;
    const settings_recorder& recorder_;
    double paper_width_ = 0, paper_height_ = 0;
    int dpi_ = 0;
    area_rect area_;
    area_unit unit_ = area_unit::mm;
    GtkWidget* unit_combo_;
    GtkWidget* edits_[4];  // left, top, width, height
    GtkWidget* preview_;
    bool updating_ = false;
    bool accepted_ = false;
    int dragging_ = none;
    double drag_x_ = 0, drag_y_ = 0;
    area_rect drag_start_;
    modal_loop loop_;
};

}  // namespace jzsane::ui
