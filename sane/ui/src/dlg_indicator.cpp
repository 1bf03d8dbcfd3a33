/*
 * Shows scan progress from messages handed to post, which queues each one as an idle source on the
 * default main context, so handle runs in the main loop and not in the caller. Every message holds
 * the shared link, and the destructor clears link_->window, so messages delivered after
 * destruction do nothing. Sheet and image posts bump the counters. The finish post swaps the
 * counters for a message, turns the button into close and, after a delay, notifies the owner with
 * JZSANE_UI_FINISHED.
 */
#include "dlg_indicator.h"

#include <cstdio>

#include "widgets.h"

namespace jzsane::ui {
namespace {

// Wait after finished before the owner is told to close the window.
constexpr guint kCloseDelayMs = 3000;

void show_count(GtkWidget* edit, unsigned int count) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", count);
    gtk_entry_set_text(GTK_ENTRY(edit), text);
}

}  // namespace

// Each queued message carries its own reference to the link, so the link outlives the dialog while
// messages are pending.
struct dlg_indicator::message {
    std::shared_ptr<link> target;
    unsigned int id;
    bool has_text;
    std::string text;
    int flag;
};

dlg_indicator::dlg_indicator(GtkWindow* owner, jzsane_ui_notify notify, void* param)
    : dlg_base(owner, notify, param),
      link_(std::make_shared<link>(link{this})),
      counters_(named(gtk_grid_new(), "progress-counters")),
      sheets_edit_(read_only_entry("progress-sheets", "0", 8)),
      images_edit_(read_only_entry("progress-images", "0", 8)),
      message_(named(gtk_label_new(""), "progress-message")),
      button_(named(gtk_button_new_with_label("取消扫描"), "progress-cancel")) {
    gtk_widget_set_name(window_, "dlg_indicator");
    gtk_window_set_title(GTK_WINDOW(window_), "正在扫描……");
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(button_, "clicked", G_CALLBACK(on_cancel), this);

    gtk_grid_set_row_spacing(GTK_GRID(counters_), 6);
    gtk_grid_set_column_spacing(GTK_GRID(counters_), 8);
    gtk_grid_attach(GTK_GRID(counters_), gtk_label_new("纸张："), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(counters_), sheets_edit_, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(counters_), gtk_label_new("图片："), 2, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(counters_), images_edit_, 3, 0, 1, 1);
    gtk_label_set_line_wrap(GTK_LABEL(message_), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(message_), 40);
    // Keeps the message label hidden when show() runs show_all, until finished shows it.
    gtk_widget_set_no_show_all(message_, TRUE);

    GtkWidget* row = named(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12), "progress-row");
    gtk_box_pack_start(GTK_BOX(row), counters_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), message_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(row), button_, FALSE, FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(row), 10);
    gtk_container_add(GTK_CONTAINER(window_), row);
}

// Pending messages see a null window and skip it; removing the timer stops on_timer from reaching
// a destroyed object.
dlg_indicator::~dlg_indicator() {
    link_->window = nullptr;
    if (timer_) g_source_remove(timer_);
}

// The text is copied, so the caller's buffer may go away once this returns; has_text keeps a null
// text distinct from an empty one.
bool dlg_indicator::post(unsigned int id, const char* text, int flag) {
    auto* m = new message{link_, id, text != nullptr, text ? text : "", flag};
    // deliver runs once because it returns G_SOURCE_REMOVE; the destroy notify then frees the
    // message.
    g_idle_add_full(G_PRIORITY_DEFAULT, deliver, m,
                    [](gpointer data) { delete static_cast<message*>(data); });
    return true;
}

gboolean dlg_indicator::deliver(gpointer data) {
    const auto* m = static_cast<const message*>(data);
    if (m->target->window)
        m->target->window->handle(m->id, m->has_text ? &m->text : nullptr, m->flag);
    return G_SOURCE_REMOVE;
}

// Unknown ids are ignored.
void dlg_indicator::handle(unsigned int id, const std::string* text, int flag) {
    switch (id) {
        case JZSANE_UI_POST_WORKING:
            notify(JZSANE_UI_WORKING);
            break;
        case JZSANE_UI_POST_SHEET:
            show_count(sheets_edit_, ++sheets_);
            break;
        case JZSANE_UI_POST_IMAGE:
            show_count(images_edit_, ++images_);
            break;
        case JZSANE_UI_POST_FINISHED:
            finished(text, flag != 0);
            break;
        default:
            break;
    }
}

// Error text is escaped into red markup. A missing or empty text shows the total number of images
// instead.
void dlg_indicator::finished(const std::string* text, bool error) {
    if (text && !text->empty()) {
        if (error) {
            char* markup =
                g_markup_printf_escaped("<span foreground=\"red\">%s</span>", text->c_str());
            gtk_label_set_markup(GTK_LABEL(message_), markup);
            g_free(markup);
        } else {
            gtk_label_set_text(GTK_LABEL(message_), text->c_str());
        }
    } else {
        char total[64];
        std::snprintf(total, sizeof total, "总计扫描图片：%u 张", images_);
        gtk_label_set_text(GTK_LABEL(message_), total);
    }
    gtk_widget_hide(counters_);
    gtk_widget_show(message_);
    gtk_button_set_label(GTK_BUTTON(button_), "关闭");
    gtk_window_set_title(GTK_WINDOW(window_), "扫描结束");
    // The timer starts only once, even if finished is posted again.
    if (!timer_) timer_ = g_timeout_add(kCloseDelayMs, on_timer, this);
}

// timer_ is cleared first, so the destructor does not remove a source that has already ended.
gboolean dlg_indicator::on_timer(gpointer data) {
    auto* self = static_cast<dlg_indicator*>(data);
    self->timer_ = 0;
    self->notify(JZSANE_UI_FINISHED);
    return G_SOURCE_REMOVE;
}

// Closing asks the owner to cancel the scan; the window stays until the owner reacts.
gboolean dlg_indicator::on_delete(GtkWidget*, GdkEvent*, dlg_indicator* self) {
    self->notify(JZSANE_UI_CANCEL_SCAN);
    return TRUE;
}

}  // namespace jzsane::ui
