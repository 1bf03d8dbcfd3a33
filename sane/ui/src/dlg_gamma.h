// The tone-curve editor, opened modally from the settings window: a scheme
// and a channel to pick, the channel's curve with draggable points, the point
// under edit as numbers; "确定" writes the curve block to the driver.
#pragma once

#include "device_port.h"
#include "dlg_base.h"
#include "tone_curve.h"

namespace jzsane::ui {

class dlg_gamma final : public dlg_base {
  public:
    dlg_gamma(GtkWindow* owner, const device_port& port);

    // Shows the editor and returns when it is closed; true after "确定".
    bool run();

  private:
    tone_curve& curve() { return curves_[static_cast<size_t>(channel_)]; }
    void show_point();
    void point_edited();
    void accept();
    // The curve area's placement: origin of input 0 / output 0 and pixels per step.
    void placement(double& x0, double& y0, double& scale) const;
    int hit(double x, double y);
    void move_point(int index, int in, int out);

    static void on_scheme(GtkComboBox*, dlg_gamma* self);
    static void on_channel(GtkComboBox*, dlg_gamma* self);
    static void on_edit(GtkEditable*, dlg_gamma* self) { self->point_edited(); }
    static void on_reset(GtkButton*, dlg_gamma* self);
    static void on_ok(GtkButton*, dlg_gamma* self) { self->accept(); }
    static void on_cancel(GtkButton*, dlg_gamma* self) { self->loop_.finish(); }
    static gboolean on_delete(GtkWidget*, GdkEvent*, dlg_gamma* self);
    static gboolean on_draw(GtkWidget*, cairo_t* cr, dlg_gamma* self);
    static gboolean on_press(GtkWidget*, GdkEventButton* event, dlg_gamma* self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, dlg_gamma* self);
    static gboolean on_release(GtkWidget*, GdkEventButton*, dlg_gamma* self);

    const device_port& port_;
    std::array<tone_curve, kCurves> curves_;
    bool grey_ = false;
    int channel_ = 0;
    int selected_ = 0;
    bool dragging_ = false;
    bool updating_ = false;
    bool accepted_ = false;
    GtkWidget* scheme_;
    GtkWidget* channel_combo_;
    GtkWidget* area_;
    GtkWidget* input_;
    GtkWidget* output_;
    modal_loop loop_;
};

}  // namespace jzsane::ui
