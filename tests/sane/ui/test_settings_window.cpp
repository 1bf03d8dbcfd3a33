// The settings window over the virtual scanner, driven through its widgets.
#include <cstring>
#include <map>

#include "dlg_setting.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using jzsane::ui::dlg_setting;

// What the hooks saw: each option's last saved bytes keyed by option number, how many times the
// saved settings were cleared, and every event the window sent its owner, in order.
struct recorded {
    std::map<int, std::string> values;
    int clears = 0;
    std::vector<int> events;
};

// A later write of the same option replaces the earlier one, so values holds the final state.
void record(void* param, int option, const void* value, unsigned int length) {
    static_cast<recorded*>(param)->values[option] =
        std::string(static_cast<const char*>(value), length);
}
void clear(void* param) { ++static_cast<recorded*>(param)->clears; }
// Owner callback; each event number is appended.
void notify(int event, void*, void* param) {
    static_cast<recorded*>(param)->events.push_back(event);
}

class SettingsWindow : public device_test {
  protected:
    // The window gets the driver's API and the open handle, together with both settings hooks and
    // the owner callback, all writing into recorded_. It is shown and settled so its widgets exist
    // and are laid out before any test runs.
    void SetUp() override {
        device_test::SetUp();
        hooks_ = {record, clear, &recorded_};
        dialog_ = std::make_unique<dlg_setting>(nullptr, api(), handle_, 0, "vs-dialogs", &hooks_,
                                                notify, &recorded_);
        dialog_->show();
        settle();
        window_ = GTK_WIDGET(dialog_->window());
    }
    // The window is destroyed before the base tear-down closes its device.
    void TearDown() override {
        dialog_.reset();
        device_test::TearDown();
    }
    // Option controls are named "option-" plus the option number plus an optional suffix, such as
    // "-value" for a scale's edit or "-extra" for a button beside it.
    GtkWidget* control(const char* title, const char* suffix = "") {
        return find(window_, ("option-" + std::to_string(option(title)) + suffix).c_str());
    }

    recorded recorded_;
    jzsane_ui_settings_hooks hooks_{};
    std::unique_ptr<dlg_setting> dialog_;
    GtkWidget* window_ = nullptr;
};

TEST_F(SettingsWindow, ShowsEveryGroupAsATabAndEveryOptionWithItsKindOfControlAndValue) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window_)), "vs-dialogs 设置");
    GtkNotebook* tabs = GTK_NOTEBOOK(find(window_, "setting-tabs"));
    std::vector<std::string> groups;
    std::vector<std::pair<int, const SANE_Option_Descriptor*>> options;
    // Descriptors are walked from 1 until the driver returns none. Groups are expected to become
    // notebook tabs in the same order, and every other descriptor a control.
    for (int n = 1;; ++n) {
        const SANE_Option_Descriptor* d = sane_jzsane_get_option_descriptor(handle_, n);
        if (!d) break;
        if (d->type == SANE_TYPE_GROUP) {
            groups.push_back(d->title);
        } else {
            options.emplace_back(n, d);
        }
    }
    ASSERT_EQ(gtk_notebook_get_n_pages(tabs), static_cast<int>(groups.size()));
    for (size_t i = 0; i < groups.size(); ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(tabs, static_cast<int>(i));
        EXPECT_EQ(gtk_notebook_get_tab_label_text(tabs, page), groups[i]);
    }
    for (const auto& [n, d] : options) {
        const std::string title = d->title;
        const std::string name = "option-" + std::to_string(n);
        // The area editor shows these.
        if (title.rfind("扫描区域", 0) == 0) continue;
        GtkWidget* widget = find(window_, name.c_str());
        ASSERT_NE(widget, nullptr) << title;
        // A control is greyed exactly when the driver marks its option inactive.
        EXPECT_EQ(gtk_widget_get_sensitive(widget), SANE_OPTION_IS_ACTIVE(d->cap)) << title;
        SANE_Word word = 0;
        // Strings are read into a zeroed buffer four bytes larger than the option's size so the
        // text always ends; other types fit in one word, and buttons have no value to read.
        std::vector<char> text(static_cast<size_t>(d->size) + 4, 0);
        if (d->type != SANE_TYPE_BUTTON) {
            sane_jzsane_control_option(
                handle_, n, SANE_ACTION_GET_VALUE,
                d->type == SANE_TYPE_STRING ? static_cast<void*>(text.data()) : &word, nullptr);
        }
        // Each kind of option is expected to map to one kind of control: a bool to a check button,
        // a button to a button titled like the option, a string to a text combo showing the
        // current value, a ranged number to a scale with a "-value" edit formatted by number_text,
        // a word list to a combo, and any other number to an entry.
        switch (d->type) {
            case SANE_TYPE_BOOL:
                ASSERT_TRUE(GTK_IS_CHECK_BUTTON(widget)) << title;
                EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)), word != 0);
                break;
            case SANE_TYPE_BUTTON:
                EXPECT_TRUE(GTK_IS_BUTTON(widget)) << title;
                EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(widget)), d->title);
                break;
            case SANE_TYPE_STRING:
                ASSERT_TRUE(GTK_IS_COMBO_BOX_TEXT(widget)) << title;
                EXPECT_EQ(combo_text(widget), text.data());
                break;
            default:
                if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
                    ASSERT_TRUE(GTK_IS_SCALE(widget)) << title;
                    EXPECT_EQ(entry_text(window_, (name + "-value").c_str()),
                              jzsane::ui::number_text(d->type, word));
                } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                    ASSERT_TRUE(GTK_IS_COMBO_BOX_TEXT(widget)) << title;
                } else {
                    ASSERT_TRUE(GTK_IS_ENTRY(widget)) << title;
                }
        }
    }
    check_window(window_, "settings");
}

TEST_F(SettingsWindow, ResolutionAndColourModeSetThroughTheWidgetsReachTheDevice) {
    GtkWidget* scale = control("分辨率");
    ASSERT_TRUE(GTK_IS_RANGE(scale));
    // Moving the scale writes the device at once and updates the edit beside it.
    gtk_range_set_value(GTK_RANGE(scale), 300);
    EXPECT_EQ(word("分辨率"), 300);
    EXPECT_EQ(
        entry_text(window_, ("option-" + std::to_string(option("分辨率")) + "-value").c_str()),
        "300");

    // The edit beside the scale sets it too, and moves the scale.
    set_entry(window_, ("option-" + std::to_string(option("分辨率")) + "-value").c_str(), "400");
    EXPECT_EQ(word("分辨率"), 400);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(scale)), 400);

    GtkWidget* mode = control("颜色模式");
    const SANE_Option_Descriptor* d =
        sane_jzsane_get_option_descriptor(handle_, option("颜色模式"));
    const std::string before = text("颜色模式");
    // Picks a choice other than the current one: the second if the current is the first, otherwise
    // the first. The list needs at least two entries.
    const std::string other = std::strcmp(d->constraint.string_list[0], before.c_str()) == 0
                                  ? d->constraint.string_list[1]
                                  : d->constraint.string_list[0];
    // Selects that choice by its index in the driver's list, which the combo is expected to share.
    for (int i = 0; d->constraint.string_list[i]; ++i) {
        if (other == d->constraint.string_list[i]) gtk_combo_box_set_active(GTK_COMBO_BOX(mode), i);
    }
    EXPECT_EQ(text("颜色模式"), other);

    // Both reached the saved settings; the scale's value as the device took it.
    SANE_Word recorded_resolution = 0;
    // A word is recorded as its four raw bytes. The map holds only the last write, so it shows 400
    // rather than 300.
    std::memcpy(&recorded_resolution, recorded_.values.at(option("分辨率")).data(), 4);
    EXPECT_EQ(recorded_resolution, 400);
    // The string is expected to be recorded as its characters alone, with no terminator.
    EXPECT_EQ(recorded_.values.at(option("颜色模式")), other);
}

TEST_F(SettingsWindow, AnOptionThatBecomesInactiveIsGreyedAtOnce) {
    // The scan count is active only while a counted number of sheets is asked for.
    GtkWidget* count = control("扫描数量");
    GtkWidget* sheets = control("扫描张数");
    const SANE_Option_Descriptor* d =
        sane_jzsane_get_option_descriptor(handle_, option("扫描张数"));
    // Whatever 扫描数量's state is at the defaults, picking any other 扫描张数 choice is expected to flip
    // it.
    const bool active_before = gtk_widget_get_sensitive(count);
    const std::string before = text("扫描张数");
    for (int i = 0; d->constraint.string_list[i]; ++i) {
        if (before != d->constraint.string_list[i]) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(sheets), i);
            break;
        }
    }
    EXPECT_NE(gtk_widget_get_sensitive(count), active_before);
    // The descriptor is read again after the change, so the check compares against the driver's
    // new state.
    const SANE_Option_Descriptor* after =
        sane_jzsane_get_option_descriptor(handle_, option("扫描数量"));
    EXPECT_EQ(gtk_widget_get_sensitive(count), SANE_OPTION_IS_ACTIVE(after->cap));

    // The area button follows its check box.
    GtkWidget* custom = control("自定义扫描区域");
    GtkWidget* area_button = control("自定义扫描区域", "-extra");
    // Inactive because SetUp restored the defaults, which this test expects to leave the custom
    // area off.
    EXPECT_FALSE(gtk_widget_get_sensitive(area_button));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(custom), TRUE);
    EXPECT_TRUE(gtk_widget_get_sensitive(area_button));
}

TEST_F(SettingsWindow, ButtonsReportToTheOwnerAndRestoringDefaultsEmptiesTheSavedSettings) {
    // 300 is set first so that restoring the defaults is a visible change; the test expects the
    // default resolution to differ from 300.
    gtk_range_set_value(GTK_RANGE(control("分辨率")), 300);
    gtk_button_clicked(GTK_BUTTON(control("恢复默认设置")));
    // The restore resets the device and also clears the saved settings once through the hook.
    EXPECT_EQ(recorded_.clears, 1);
    // The scale is expected to be refreshed to the restored device value.
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(control("分辨率"))), word("分辨率"));
    EXPECT_NE(word("分辨率"), 300);

    click(window_, "setting-ok");
    // OK sends exactly one event to the owner.
    EXPECT_EQ(recorded_.events, std::vector<int>{JZSANE_UI_SETTINGS_OK});
    // The scan button is there only when the owner asks for it.
    EXPECT_FALSE(gtk_widget_get_visible(find(window_, "setting-scan")));
}

}  // namespace
}  // namespace ui_test
