/*
 * Builds one settings tab from the device's option descriptors. add() files the four area sides,
 * the paper option and the resolution option into area_options, and drops options the user can
 * neither read nor set. For every other option, make() creates a grid row whose widgets depend on
 * the option's type and constraint. Every widget signal leads into changed(), which writes to the
 * device and records value writes that succeed; after_set() then either redraws that one control
 * or asks the host to reload every page. show_value() runs the other way, from device to widgets,
 * and updating_ is raised around it so the signals it fires do not write back.
 */
#include "dlg_page.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "widgets.h"

namespace jzsane::ui {
namespace {

constexpr const char* kAreaTitles[] = {"扫描区域左侧（mm）", "扫描区域上侧（mm）",
                                       "扫描区域右侧（mm）", "扫描区域下侧（mm）"};
constexpr const char* kPaperTitle = "纸张尺寸";
constexpr const char* kResolutionTitle = "分辨率";
constexpr const char* kCustomAreaTitle = "自定义扫描区域";
constexpr const char* kToneCurveTitle = "启用色调曲线";
constexpr const char* kRestoreTitle = "恢复默认设置";
// FIXED values sit on a scale in hundredths.
constexpr double kFixedScale = 100.0;

// Gives "option-7" for option 7, or "option-7-value" with the suffix "-value", so the widgets of
// one option share a common prefix.
std::string widget_name(int option, const char* suffix = "") {
    return "option-" + std::to_string(option) + suffix;
}

}  // namespace

// FIXED words are shown unfixed with two decimals (a FIXED 1.5 shows as "1.50") and other types as
// integers; set_text compares typed text against this same form.
std::string number_text(SANE_Value_Type type, SANE_Word word) {
    char text[32];
    if (type == SANE_TYPE_FIXED) {
        std::snprintf(text, sizeof text, "%.2f", SANE_UNFIX(word));
    } else {
        std::snprintf(text, sizeof text, "%d", word);
    }
    return text;
}

dlg_page::dlg_page(const device_port& port, const settings_recorder& recorder, page_host& host,
                   area_options& area)
    : port_(port), recorder_(recorder), host_(host), area_(area), grid_(gtk_grid_new()) {
    gtk_grid_set_row_spacing(GTK_GRID(grid_), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid_), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid_), 12);
}

// Each handler was connected with its control as user data, so disconnecting by that pointer
// removes all of the control's handlers. Labels have none.
dlg_page::~dlg_page() {
    // The window outlives its pages by a moment: an edit losing the focus as
    // it goes must not reach a control that is gone.
    for (const auto& c : controls_) {
        for (GtkWidget* widget : {c->main, c->value, c->extra}) {
            if (widget) g_signal_handlers_disconnect_by_data(widget, c.get());
        }
    }
}

void dlg_page::add(int option, const SANE_Option_Descriptor& descriptor) {
    const char* title = trimmed_title(descriptor);
    // The slots follow the order of kAreaTitles, so a title matching index 2 fills area_.right.
    int* area_slots[] = {&area_.left, &area_.top, &area_.right, &area_.bottom};
    for (size_t i = 0; i < std::size(kAreaTitles); ++i) {
        // The area editor shows these four.
        if (std::strcmp(title, kAreaTitles[i]) == 0) {
            *area_slots[i] = option;
            // Area sides get no row on this page; only their option numbers are kept.
            return;
        }
    }
    // Paper and resolution are noted for the area editor but, unlike the sides, still fall through
    // and get an ordinary row.
    if (std::strcmp(title, kPaperTitle) == 0) area_.paper = option;
    if (std::strcmp(title, kResolutionTitle) == 0) area_.resolution = option;
    // Options that can be neither read nor set are not for the user.
    if (descriptor.type != SANE_TYPE_BUTTON &&
        !(descriptor.cap & (SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT))) {
        return;
    }
    control& c = make(option, descriptor);
    // Without updating_, setting the widget's first value would fire changed() and write that
    // value straight back to the device.
    updating_ = true;
    show_value(c);
    updating_ = false;
}

dlg_page::control& dlg_page::make(int option, const SANE_Option_Descriptor& d) {
    // The control sits in its own heap block owned by controls_ before any signal is connected, so
    // the address handed to the handlers stays valid as the vector grows.
    auto owned = std::make_unique<control>();
    control& c = *owned;
    controls_.push_back(std::move(owned));
    c.page = this;
    c.option = option;
    c.type = d.type;
    const char* title = trimmed_title(d);
    const std::string name = widget_name(option);
    GtkWidget* field = nullptr;  // what goes into the second column
    switch (d.type) {
        case SANE_TYPE_BOOL:
            c.what = kind::check;
            c.main = gtk_check_button_new_with_label(title);
            g_signal_connect(c.main, "toggled", G_CALLBACK(on_toggled), &c);
            break;
        case SANE_TYPE_BUTTON:
            c.what = kind::button;
            c.main = gtk_button_new_with_label(title);
            c.restores_defaults = std::strcmp(title, kRestoreTitle) == 0;
            g_signal_connect(c.main, "clicked", G_CALLBACK(on_button), &c);
            break;
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED:
            if (d.constraint_type == SANE_CONSTRAINT_RANGE) {
                c.what = kind::scale;
                const SANE_Range& r = *d.constraint.range;
                // The scale works in hundredths for FIXED: each number from word_number is
                // multiplied by kFixedScale and rounded, and changed() divides the slider position
                // by the same unit.
                const double unit = d.type == SANE_TYPE_FIXED ? kFixedScale : 1.0;
                const double min = std::round(word_number(d.type, r.min) * unit);
                const double max = std::round(word_number(d.type, r.max) * unit);
                double step = std::round(word_number(d.type, r.quant) * unit);
                // A quant of 0 means no quantization in SANE, and rounding can also produce 0, but
                // a scale step must be positive, so the step falls back to 1.
                if (step <= 0) step = 1;
                c.main = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, min, max, step);
                // The slider draws no number of its own; the entry beside it shows the exact value
                // and takes typed input through set_text.
                gtk_scale_set_draw_value(GTK_SCALE(c.main), FALSE);
                gtk_widget_set_size_request(c.main, 160, -1);
                gtk_widget_set_hexpand(c.main, TRUE);
                c.value = gtk_entry_new();
                gtk_entry_set_width_chars(GTK_ENTRY(c.value), 8);
                gtk_widget_set_name(c.value, widget_name(option, "-value").c_str());
                g_signal_connect(c.main, "value-changed", G_CALLBACK(on_scale), &c);
                g_signal_connect(c.value, "activate", G_CALLBACK(on_activate), &c);
                g_signal_connect(c.value, "focus-out-event", G_CALLBACK(on_focus_out), &c);
                field = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
                gtk_box_pack_start(GTK_BOX(field), c.main, TRUE, TRUE, 0);
                gtk_box_pack_start(GTK_BOX(field), c.value, FALSE, FALSE, 0);
                break;
            }
            if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                c.what = kind::list;
                c.main = gtk_combo_box_text_new();
                const SANE_Word* list = d.constraint.word_list;
                // A SANE word list holds its length in element 0 followed by the values, so combo
                // row i corresponds to list[i + 1].
                for (SANE_Word i = 1; i <= list[0]; ++i) {
                    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c.main),
                                                   number_text(d.type, list[i]).c_str());
                }
                g_signal_connect(c.main, "changed", G_CALLBACK(on_combo), &c);
                break;
            }
            // INT or FIXED options with no range or word list become a plain entry whose text
            // set_text parses.
            c.what = kind::entry;
            c.main = gtk_entry_new();
            break;
        // Strings and all other types land here. A string list ends with a null pointer, and its
        // combo rows match list positions directly.
        default:
            if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
                c.what = kind::list;
                c.main = gtk_combo_box_text_new();
                for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s) {
                    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c.main), *s);
                }
                g_signal_connect(c.main, "changed", G_CALLBACK(on_combo), &c);
                break;
            }
            c.what = kind::entry;
            c.main = gtk_entry_new();
            break;
    }
    // Entries commit on Enter and on losing focus. After an Enter, show_value rewrites the text in
    // the device's form, so set_text sees no change on the following focus-out and sets nothing
    // twice.
    if (c.what == kind::entry) {
        g_signal_connect(c.main, "activate", G_CALLBACK(on_activate), &c);
        g_signal_connect(c.main, "focus-out-event", G_CALLBACK(on_focus_out), &c);
    }
    gtk_widget_set_name(c.main, name.c_str());
    if (d.desc && *d.desc) gtk_widget_set_tooltip_text(c.main, d.desc);

    // Check boxes and buttons carry their own text and span both columns; every other kind gets a
    // label in column 0 and its field in column 1.
    if (c.what == kind::check || c.what == kind::button) {
        gtk_widget_set_halign(c.main, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(grid_), c.main, 0, rows_, 2, 1);
    } else {
        c.label = field_label(title);
        gtk_widget_set_name(c.label, widget_name(option, "-label").c_str());
        gtk_grid_attach(GTK_GRID(grid_), c.label, 0, rows_, 1, 1);
        gtk_grid_attach(GTK_GRID(grid_), field ? field : c.main, 1, rows_, 1, 1);
    }
    // The area and tone-curve options get an editor button in column 2. show_value enables it only
    // for an active option whose check box is ticked, because on is set in the check case alone.
    const bool area = std::strcmp(title, kCustomAreaTitle) == 0;
    if (area || std::strcmp(title, kToneCurveTitle) == 0) {
        c.area_button = area;
        c.extra = gtk_button_new_with_label(area ? "设置区域" : "设置色调曲线");
        gtk_widget_set_name(c.extra, widget_name(option, "-extra").c_str());
        gtk_widget_set_halign(c.extra, GTK_ALIGN_END);
        g_signal_connect(c.extra, "clicked", G_CALLBACK(on_extra), &c);
        gtk_grid_attach(GTK_GRID(grid_), c.extra, 2, rows_, 1, 1);
    }
    ++rows_;
    return c;
}

void dlg_page::refresh() {
    updating_ = true;
    for (const auto& c : controls_) show_value(*c);
    updating_ = false;
}

void dlg_page::show_value(control& c) {
    // With no descriptor the control is left as it is. A failed read leaves the widget's previous
    // value in place.
    const SANE_Option_Descriptor* d = port_.descriptor(c.option);
    if (!d) return;
    const bool active = SANE_OPTION_IS_ACTIVE(d->cap);
    const bool settable = (d->cap & SANE_CAP_SOFT_SELECT) != 0;
    bool on = false;
    switch (c.what) {
        case kind::check:
            if (auto word = port_.word(c.option)) {
                on = *word != 0;
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.main), on);
            }
            break;
        case kind::scale:
            if (auto word = port_.word(c.option)) {
                const double unit = c.type == SANE_TYPE_FIXED ? kFixedScale : 1.0;
                gtk_range_set_value(GTK_RANGE(c.main),
                                    std::round(word_number(c.type, *word) * unit));
                gtk_entry_set_text(GTK_ENTRY(c.value), number_text(c.type, *word).c_str());
            }
            break;
        case kind::list: {
            int index = -1;
            if (d->type == SANE_TYPE_STRING) {
                const auto text = port_.text(c.option);
                // If no entry matches, index stays -1, which leaves the combo with no selection.
                for (int i = 0; text && d->constraint.string_list[i]; ++i) {
                    if (*text == d->constraint.string_list[i]) index = i;
                }
            } else if (auto word = port_.word(c.option)) {
                // Word list position i maps back to combo row i - 1.
                for (SANE_Word i = 1; i <= d->constraint.word_list[0]; ++i) {
                    if (d->constraint.word_list[i] == *word) index = i - 1;
                }
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(c.main), index);
            break;
        }
        case kind::entry:
            if (d->type == SANE_TYPE_STRING) {
                // A string that cannot be read shows as an empty entry.
                gtk_entry_set_text(GTK_ENTRY(c.main), port_.text(c.option).value_or("").c_str());
            } else if (auto word = port_.word(c.option)) {
                gtk_entry_set_text(GTK_ENTRY(c.main), number_text(c.type, *word).c_str());
            }
            break;
        case kind::button:
            break;
    }
    // Buttons are pressable without SOFT_SELECT. Labels follow activity alone, so an active but
    // read-only option keeps a live label beside a greyed control.
    const bool enabled = active && (settable || c.what == kind::button);
    gtk_widget_set_sensitive(c.main, enabled);
    if (c.label) gtk_widget_set_sensitive(c.label, active);
    if (c.value) gtk_widget_set_sensitive(c.value, enabled);
    if (c.extra) gtk_widget_set_sensitive(c.extra, active && on);
}

void dlg_page::changed(control& c, GtkWidget* source) {
    // updating_ is set while show_value runs, so values it pushes into widgets never reach the
    // device.
    if (updating_) return;
    switch (c.what) {
        case kind::check:
            set_number(c, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.main)) ? 1 : 0);
            break;
        case kind::scale:
            // The source tells which half of a scale fired: the slider's position is divided back
            // by the unit (125 becomes 1.25 for FIXED), while the entry's text is parsed like a
            // plain entry.
            if (source == c.main) {
                const double unit = c.type == SANE_TYPE_FIXED ? kFixedScale : 1.0;
                set_number(c, gtk_range_get_value(GTK_RANGE(c.main)) / unit);
            } else {
                set_text(c, gtk_entry_get_text(GTK_ENTRY(c.value)));
            }
            break;
        case kind::list: {
            const int index = gtk_combo_box_get_active(GTK_COMBO_BOX(c.main));
            const SANE_Option_Descriptor* d = port_.descriptor(c.option);
            if (index < 0 || !d) break;
            if (d->type == SANE_TYPE_STRING) {
                set_text(c, d->constraint.string_list[index]);
            } else if (index < d->constraint.word_list[0]) {
                SANE_Word word = d->constraint.word_list[index + 1];
                SANE_Int info = 0;
                const SANE_Status status = port_.set_word(c.option, &word, &info);
                if (status == SANE_STATUS_GOOD) recorder_.word(c.option, word);
                after_set(c, status, info);
            }
            break;
        }
        case kind::entry:
            set_text(c, gtk_entry_get_text(GTK_ENTRY(c.main)));
            break;
        case kind::button: {
            SANE_Int info = 0;
            const SANE_Status status = port_.press(c.option, &info);
            // A press records nothing. When the restore-defaults button succeeds, the host clears
            // the recorded settings instead.
            if (status == SANE_STATUS_GOOD && c.restores_defaults) host_.defaults_restored();
            after_set(c, status, info);
            break;
        }
    }
}

void dlg_page::set_number(control& c, double number) {
    // BOOL options become 0 or 1; every other type is converted by number_word.
    SANE_Word word = c.type == SANE_TYPE_BOOL ? static_cast<SANE_Word>(number != 0)
                                              : number_word(c.type, number);
    SANE_Int info = 0;
    const SANE_Status status = port_.set_word(c.option, &word, &info);
    if (status == SANE_STATUS_GOOD) recorder_.word(c.option, word);
    after_set(c, status, info);
}

void dlg_page::set_text(control& c, const std::string& text) {
    if (c.type == SANE_TYPE_STRING) {
        // An unchanged string is not sent again.
        if (port_.text(c.option) == text) return;
        SANE_Int info = 0;
        const SANE_Status status = port_.set_text(c.option, text, &info);
        if (status == SANE_STATUS_GOOD) recorder_.text(c.option, text);
        after_set(c, status, info);
        return;
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    const auto current = port_.word(c.option);
    // The whole text must parse: "12" is accepted, while "12a" and "" only redraw the device's
    // values.
    if (end == text.c_str() || *end != '\0') {
        // Not a number: show the device's value again.
        refresh();
        return;
    }
    // Text that already reads as the device's value, such as "1.50" for a FIXED 1.5, sets nothing.
    if (current && number_text(c.type, *current) == text) return;
    set_number(c, number);
}

void dlg_page::after_set(control& c, SANE_Status status, SANE_Int info) {
    // A failure, or any info bit such as an inexact value or reloaded options, means more than
    // this control may differ, so the host rereads every page. On failure that puts the device's
    // unchanged value back into the widget. Otherwise only this control is redrawn.
    if (status != SANE_STATUS_GOOD || info != 0) {
        host_.reload();
        return;
    }
    updating_ = true;
    show_value(c);
    updating_ = false;
}

void dlg_page::on_extra(GtkButton*, control* c) {
    // The handler is static, so it reaches the host through c->page; area_button was fixed in
    // make() from the option's title.
    if (c->area_button) {
        c->page->host_.edit_area();
    } else {
        c->page->host_.edit_tone_curve();
    }
}

}  // namespace jzsane::ui
