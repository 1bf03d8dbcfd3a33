/*
 * Builds the settings window from the device's options. Descriptors are read from option 1 until
 * none is returned: each group opens a new tab, and every other option goes on the latest tab,
 * which page() creates on demand for options before any group. Help and restore buttons found
 * before the first group stay off the tabs and are pressed from the bottom row instead. As the
 * host of its pages, the window reloads every tab after the device changes more than one value and
 * after each editor closes, and clears the recorded settings when the defaults come back.
 */
#include "dlg_setting.h"

#include <cstring>

#include "dlg_area.h"
#include "dlg_gamma.h"
#include "widgets.h"

namespace jzsane::ui {
namespace {

GtkWidget* button(const char* text, const char* name, GCallback clicked, void* data, bool shown) {
    GtkWidget* b = named_button(text, name, clicked, data);
    // No-show-all keeps a hidden button hidden when the window is later shown with all its
    // children.
    if (!shown) gtk_widget_set_no_show_all(b, TRUE);
    return b;
}

}  // namespace

dlg_setting::dlg_setting(GtkWindow* owner, const sane_api_table& api, SANE_Handle handle, int flag,
                         const std::string& device_name, const jzsane_ui_settings_hooks* hooks,
                         jzsane_ui_notify notify, void* param)
    : dlg_base(owner, notify, param),
      api_(api),
      port_(api_, handle),
      recorder_(hooks),
      tabs_(named(gtk_notebook_new(), "setting-tabs")) {
    gtk_widget_set_name(window_, "dlg_setting");
    gtk_window_set_title(GTK_WINDOW(window_), (device_name + " 设置").c_str());
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);

    bool grouped = false;
    // Option 0 is skipped; in SANE it holds the option count.
    for (int n = 1;; ++n) {
        const SANE_Option_Descriptor* d = port_.descriptor(n);
        if (!d) break;
        const char* title = trimmed_title(*d);
        if (d->type == SANE_TYPE_GROUP) {
            grouped = true;
            pages_.push_back(std::make_unique<dlg_page>(port_, recorder_,
                                                        static_cast<page_host&>(*this), area_));
            GtkWidget* label = gtk_label_new(title);
            gtk_widget_set_name(label, ("tab-" + std::to_string(pages_.size())).c_str());
            gtk_notebook_append_page(GTK_NOTEBOOK(tabs_), pages_.back()->widget(), label);
            continue;
        }
        // Only buttons placed before the first group go to the bottom row; the same titles inside
        // a group get ordinary rows.
        if (!grouped && d->type == SANE_TYPE_BUTTON) {
            if (std::strcmp(title, "帮助") == 0) {
                help_option_ = n;
                continue;
            }
            if (std::strcmp(title, "恢复默认设置") == 0) {
                restore_option_ = n;
                continue;
            }
        }
        page().add(n, *d);
    }

    GtkWidget* ok = button("确定", "setting-ok", G_CALLBACK(on_ok), this, true);
    GtkWidget* buttons =
        button_row("setting-buttons",
                   {button("帮助", "setting-help", G_CALLBACK(on_help), this, help_option_ != 0),
                    button("恢复默认值", "setting-restore", G_CALLBACK(on_restore), this,
                           restore_option_ != 0),
                    button("扫描", "setting-scan", G_CALLBACK(on_scan), this, flag != 0), ok});

    GtkWidget* box = named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8), "setting-body");
    gtk_container_set_border_width(GTK_CONTAINER(box), 8);
    gtk_box_pack_start(GTK_BOX(box), tabs_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    // Return in the window means "确定".
    gtk_widget_set_can_default(ok, TRUE);
    gtk_window_set_default(GTK_WINDOW(window_), ok);
    gtk_widget_grab_focus(ok);
}

dlg_page& dlg_setting::page() {
    // Options before the first group get a page of their own.
    if (pages_.empty()) {
        pages_.push_back(
            std::make_unique<dlg_page>(port_, recorder_, static_cast<page_host&>(*this), area_));
        GtkWidget* label = gtk_label_new("常规");
        gtk_widget_set_name(label, "tab-1");
        gtk_notebook_append_page(GTK_NOTEBOOK(tabs_), pages_.back()->widget(), label);
    }
    return *pages_.back();
}

void dlg_setting::reload() {
    for (const auto& p : pages_) p->refresh();
}

void dlg_setting::edit_area() {
    // The editor runs modally to the end, so the reload then shows whatever it set on the device.
    dlg_area editor(window(), port_, area_, recorder_);
    editor.run();
    reload();
}

void dlg_setting::edit_tone_curve() {
    dlg_gamma editor(window(), port_);
    editor.run();
    reload();
}

void dlg_setting::on_restore(GtkButton*, dlg_setting* self) {
    SANE_Int info = 0;
    // The press result and its info are ignored: every tab is reloaded and the record cleared
    // either way.
    self->port_.press(self->restore_option_, &info);
    self->reload();
    self->recorder_.clear();
}

void dlg_setting::on_help(GtkButton*, dlg_setting* self) {
    SANE_Int info = 0;
    self->port_.press(self->help_option_, &info);
}

gboolean dlg_setting::on_delete(GtkWidget*, GdkEvent*, dlg_setting* self) {
    // Closing the window accepts the settings like "确定"; the owner destroys it.
    self->notify(JZSANE_UI_SETTINGS_OK);
    // Returning TRUE stops the default handler from destroying the window.
    return TRUE;
}

}  // namespace jzsane::ui
