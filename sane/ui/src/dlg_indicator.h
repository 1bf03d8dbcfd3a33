// The progress window of a scan: sheets and images counted as the driver
// reports them, a cancel button (4096), and the final message, after which
// the window reports the end of the scan (11) three seconds later.
//
// post() is how the driver's threads reach it: the message is queued for the
// window's thread and dropped if the window is gone by then.
#pragma once

#include <memory>
#include <string>

#include "dlg_base.h"

namespace jzsane::ui {

class dlg_indicator final : public dlg_base {
  public:
    dlg_indicator(GtkWindow* owner, jzsane_ui_notify notify, void* param);
    ~dlg_indicator() override;

    // Any thread. text may be null.
    bool post(unsigned int message, const char* text, int flag);

  private:
    struct link {
        dlg_indicator* window;  // read and cleared on the window's thread only
    };
    struct message;

    void handle(unsigned int id, const std::string* text, int flag);
    void finished(const std::string* text, bool error);
    static gboolean deliver(gpointer data);
    static gboolean on_timer(gpointer data);
    static void on_cancel(GtkButton*, dlg_indicator* self) { self->notify(JZSANE_UI_CANCEL_SCAN); }
    static gboolean on_delete(GtkWidget*, GdkEvent*, dlg_indicator* self);

    std::shared_ptr<link> link_;
    unsigned int sheets_ = 0;
    unsigned int images_ = 0;
    guint timer_ = 0;
    GtkWidget* counters_;
    GtkWidget* sheets_edit_;
    GtkWidget* images_edit_;
    GtkWidget* message_;
    GtkWidget* button_;
};

}  // namespace jzsane::ui
