// One tab page of the settings window: a row of controls per option of one
// group, chosen by the option's type and constraint. Every change is set on
// the device at once and recorded; when the device adjusts anything, the
// settings window reads every control back.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "device_port.h"
#include "settings_recorder.h"

namespace jzsane::ui {

// Options the editors work on, found while the pages are built.
struct area_options {
    int left = 0, top = 0, right = 0, bottom = 0;
    int paper = 0, resolution = 0;
};

class page_host {
  public:
    // The device changed more than the one value: read every control again.
    virtual void reload() = 0;
    virtual void edit_area() = 0;
    virtual void edit_tone_curve() = 0;
    // The device's defaults came back, so nothing saved differs from them.
    virtual void defaults_restored() = 0;

  protected:
    ~page_host() = default;
};

class dlg_page {
  public:
    dlg_page(const device_port& port, const settings_recorder& recorder, page_host& host,
             area_options& area);
    ~dlg_page();
    dlg_page(const dlg_page&) = delete;
    dlg_page& operator=(const dlg_page&) = delete;

    GtkWidget* widget() const { return grid_; }
    void add(int option, const SANE_Option_Descriptor& descriptor);
    // Values and activity of every control, from the device.
    void refresh();

  private:
    enum class kind { check, scale, list, entry, button };
    struct control {
        dlg_page* page;
        int option;
        SANE_Value_Type type;
        kind what;
        GtkWidget* main = nullptr;
        GtkWidget* label = nullptr;
        GtkWidget* value = nullptr;  // the edit beside a scale
        GtkWidget* extra = nullptr;  // "设置区域" or "设置色调曲线"
        bool area_button = false;
        bool restores_defaults = false;
    };

    control& make(int option, const SANE_Option_Descriptor& descriptor);
    void show_value(control& c);
    void changed(control& c, GtkWidget* source);
    void set_number(control& c, double number);
    void set_text(control& c, const std::string& text);
    void after_set(control& c, SANE_Status status, SANE_Int info);

    static void on_toggled(GtkToggleButton*, control* c) { c->page->changed(*c, c->main); }
    static void on_scale(GtkRange*, control* c) { c->page->changed(*c, c->main); }
    static void on_combo(GtkComboBox*, control* c) { c->page->changed(*c, c->main); }
    static void on_activate(GtkEntry* entry, control* c) {
        c->page->changed(*c, GTK_WIDGET(entry));
    }
    static gboolean on_focus_out(GtkWidget* entry, GdkEvent*, control* c) {
        c->page->changed(*c, entry);
        return FALSE;
    }
    static void on_button(GtkButton*, control* c) { c->page->changed(*c, c->main); }
    static void on_extra(GtkButton*, control* c);

    const device_port& port_;
    const settings_recorder& recorder_;
    page_host& host_;
    area_options& area_;
    GtkWidget* grid_;
    int rows_ = 0;
    bool updating_ = false;
    std::vector<std::unique_ptr<control>> controls_;
};

// "%d" for INT, "%.2f" for FIXED.
std::string number_text(SANE_Value_Type type, SANE_Word word);

}  // namespace jzsane::ui
