// The settings window: one tab page per option group of the device, and the
// buttons "确定" (reports 4097), "扫描" (4098; shown when the host asks for it),
// "恢复默认值" and "帮助" (shown when the device offers those buttons before its
// first group).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dlg_base.h"
#include "dlg_page.h"

namespace jzsane::ui {

class dlg_setting final : public dlg_base, private page_host {
  public:
    // flag: show the scan button.
    dlg_setting(GtkWindow* owner, const sane_api_table& api, SANE_Handle handle, int flag,
                const std::string& device_name, const jzsane_ui_settings_hooks* hooks,
                jzsane_ui_notify notify, void* param);

  private:
    dlg_page& page();
    void reload() override;
    void edit_area() override;
    void edit_tone_curve() override;
    void defaults_restored() override { recorder_.clear(); }

    static void on_ok(GtkButton*, dlg_setting* self) { self->notify(JZSANE_UI_SETTINGS_OK); }
    static void on_scan(GtkButton*, dlg_setting* self) { self->notify(JZSANE_UI_SETTINGS_SCAN); }
    static void on_restore(GtkButton*, dlg_setting* self);
    static void on_help(GtkButton*, dlg_setting* self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, dlg_setting* self);

    const sane_api_table api_;
    device_port port_;
    settings_recorder recorder_;
    area_options area_;
    GtkWidget* tabs_;
    std::vector<std::unique_ptr<dlg_page>> pages_;
    int restore_option_ = 0;
    int help_option_ = 0;
};

}  // namespace jzsane::ui
