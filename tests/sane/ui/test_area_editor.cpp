// The scan-area editor: its units, and the four area options it writes.
#include <cstring>

#include "dlg_area.h"
#include "dlg_setting.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using namespace jzsane::ui;

// One row of the unit table: a length in millimetres, the unit to show it in, the text expected at
// 300 dpi, and what that text converts back to, which can differ from mm because the text is
// rounded.
struct unit_case {
    double mm;
    area_unit unit;
    const char* text;
    double back_mm;  // the text read back in millimetres
};

// Each case converts to the unit, formats the result, then parses the text and converts back. At
// 300 dpi, 210 mm is 210 / 25.4 = 8.2677 in, shown as "8.27", and 8.27 × 25.4 reads back as
// 210.058 mm. In pixels it is 8.2677 × 300 = 2480.3, shown as "2480", which reads back as 2480 /
// 300 × 25.4 = 209.973 mm. 25.4 mm is exactly 300 px.
TEST(AreaUnits, A4InMillimetresInchesAndPixelsAt300Dpi) {
    const unit_case cases[] = {
        {210, area_unit::mm, "210.00", 210},     {297, area_unit::mm, "297.00", 297},
        {210, area_unit::inch, "8.27", 210.058}, {297, area_unit::inch, "11.69", 296.926},
        {210, area_unit::px, "2480", 209.973},   {297, area_unit::px, "3508", 297.011},
        {25.4, area_unit::px, "300", 25.4},      {0, area_unit::inch, "0.00", 0},
    };
    for (const unit_case& c : cases) {
        const double shown = mm_to_unit(c.mm, c.unit, 300);
        // Millimetres and inches are expected with two decimals, pixels as whole numbers.
        EXPECT_EQ(unit_text(shown, c.unit), c.text) << c.mm;
        EXPECT_NEAR(unit_to_mm(std::strtod(c.text, nullptr), c.unit, 300), c.back_mm, 0.001)
            << c.text;
    }
}

TEST(AreaUnits, TheAreaStaysOnThePaper) {
    // Read as left, top, width and height, an area 100 wide starting at 150 would end at 250, past
    // the 210 mm paper, so it is shifted to 110 and keeps its size. The top works the same way:
    // 250 + 100 exceeds 297, giving 197.
    const area_rect moved = clamp_to_paper({150, 250, 100, 100}, 210, 297);
    EXPECT_DOUBLE_EQ(moved.left, 110);
    EXPECT_DOUBLE_EQ(moved.top, 197);
    // When the area cannot fit, a negative start goes to 0, a width larger than the paper is cut
    // to the paper's 210, and a negative height becomes 0.
    const area_rect cut = clamp_to_paper({-5, 0, 300, -10}, 210, 297);
    EXPECT_DOUBLE_EQ(cut.left, 0);
    EXPECT_DOUBLE_EQ(cut.width, 210);
    EXPECT_DOUBLE_EQ(cut.height, 0);
}

// Settings hook that keeps only the option number of each write, so the tests can count how many
// options the editor saved.
void record(void* param, int option, const void*, unsigned int) {
    static_cast<std::vector<int>*>(param)->push_back(option);
}

class AreaEditor : public device_test {
  protected:
    // The driver's handle must be open before option() can look titles up, so the base set-up runs
    // first. The area options start as the whole A4 sheet at 300 dpi with the custom area turned
    // on, and the hooks get no clear callback.
    void SetUp() override {
        device_test::SetUp();
        set_text("纸张尺寸", "A4");
        set_word("分辨率", 300);
        set_word("自定义扫描区域", 1);
        // Option numbers are found by title and listed in the order the editor's option set takes
        // them.
        options_ = {option("扫描区域左侧（mm）"), option("扫描区域上侧（mm）"),
                    option("扫描区域右侧（mm）"), option("扫描区域下侧（mm）"),
                    option("纸张尺寸"),           option("分辨率")};
        set_area(0, 0, 210, 297);
        hooks_ = {record, nullptr, &recorded_};
        port_ = std::make_unique<device_port>(api(), handle_);
        recorder_ = std::make_unique<settings_recorder>(&hooks_);
    }
    // The zeroed 256-byte buffer gives the driver room to read a full string option; value must
    // fit in it.
    void set_text(const char* title, const char* value) {
        std::vector<char> buffer(256, 0);
        std::strcpy(buffer.data(), value);
        ASSERT_EQ(sane_jzsane_control_option(handle_, option(title), SANE_ACTION_SET_VALUE,
                                             buffer.data(), nullptr),
                  SANE_STATUS_GOOD);
    }
    void set_word(const char* title, SANE_Word value) {
        ASSERT_EQ(sane_jzsane_control_option(handle_, option(title), SANE_ACTION_SET_VALUE, &value,
                                             nullptr),
                  SANE_STATUS_GOOD);
    }
    // The driver holds edges, not sizes, in fixed point, so a width is given as its right edge.
    void set_area(double left, double top, double right, double bottom) {
        set_word("扫描区域左侧（mm）", SANE_FIX(left));
        set_word("扫描区域上侧（mm）", SANE_FIX(top));
        set_word("扫描区域右侧（mm）", SANE_FIX(right));
        set_word("扫描区域下侧（mm）", SANE_FIX(bottom));
    }
    double mm(const char* title) { return SANE_UNFIX(word(title)); }
    // The editor is built on demand so a test can change the area first; settle() lets the new
    // window map and lay out before it is read.
    GtkWidget* open() {
        editor_ = std::make_unique<dlg_area>(nullptr, *port_, options_, *recorder_);
        editor_->show();
        settle();
        return GTK_WIDGET(editor_->window());
    }

    area_options options_;
    std::vector<int> recorded_;
    jzsane_ui_settings_hooks hooks_{};
    std::unique_ptr<device_port> port_;
    std::unique_ptr<settings_recorder> recorder_;
    std::unique_ptr<dlg_area> editor_;

    // The editor is destroyed before the base tear-down closes the device it works through.
    void TearDown() override {
        editor_.reset();
        device_test::TearDown();
    }
};

TEST_F(AreaEditor, ShowsThePaperAndTheAreaInEachUnit) {
    GtkWidget* window = open();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "自定义扫描区域");
    EXPECT_EQ(entry_text(window, "area-paper"), "A4");
    EXPECT_EQ(entry_text(window, "area-dpi"), "300");
    const char* edits[] = {"area-left", "area-top", "area-width", "area-height"};
    const char* expected[][4] = {{"0.00", "0.00", "210.00", "297.00"},
                                 {"0.00", "0.00", "8.27", "11.69"},
                                 {"0", "0", "2480", "3508"}};
    // Combo indexes 0, 1 and 2 pick millimetres, inches and pixels, matching the rows of expected.
    for (int unit = 0; unit < 3; ++unit) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(find(window, "area-unit")), unit);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(entry_text(window, edits[i]), expected[unit][i]);
    }
    check_window(window, "area");
}

TEST_F(AreaEditor, OkWritesTheFourOptionsInMillimetresAndCancelNothing) {
    GtkWidget* window = open();
    // In pixels at 300 dpi, 300 px is one inch, or 25.4 mm. The right edge is left plus width, 300
    // + 1200 = 1500 px = 127 mm, and the bottom is 600 + 1800 = 2400 px = 203.2 mm.
    gtk_combo_box_set_active(GTK_COMBO_BOX(find(window, "area-unit")), 2);
    set_entry(window, "area-left", "300");
    set_entry(window, "area-top", "600");
    set_entry(window, "area-width", "1200");
    set_entry(window, "area-height", "1800");
    // Cancel must leave the device's options as SetUp put them and must not call the hook at all.
    click(window, "area-cancel");
    EXPECT_DOUBLE_EQ(mm("扫描区域左侧（mm）"), 0);
    EXPECT_TRUE(recorded_.empty());

    click(window, "area-ok");
    EXPECT_NEAR(mm("扫描区域左侧（mm）"), 25.4, 0.01);
    EXPECT_NEAR(mm("扫描区域上侧（mm）"), 50.8, 0.01);
    EXPECT_NEAR(mm("扫描区域右侧（mm）"), 127.0, 0.01);
    EXPECT_NEAR(mm("扫描区域下侧（mm）"), 203.2, 0.01);
    // One hook call per area option.
    EXPECT_EQ(recorded_.size(), 4u);

    // "恢复区域" gives the whole paper back.
    click(window, "area-restore");
    // Back in millimetres, the restored area is the full sheet.
    gtk_combo_box_set_active(GTK_COMBO_BOX(find(window, "area-unit")), 0);
    EXPECT_EQ(entry_text(window, "area-width"), "210.00");
    EXPECT_EQ(entry_text(window, "area-height"), "297.00");
}

TEST_F(AreaEditor, DraggingInsideThePreviewMovesTheArea) {
    // Set before open() so the editor starts from the quarter area.
    set_area(0, 0, 105, 148);
    GtkWidget* window = open();
    GtkWidget* preview = find(window, "area-preview");
    GtkAllocation box;
    gtk_widget_get_allocation(preview, &box);
    // The area is the paper's top-left quarter; its middle is a quarter in.
    const double x = box.width / 2.0 - 20, y = box.height / 2.0 - 30;
    // The press lands 20 and 30 pixels up and left of the preview's centre, and the drag ends on
    // the centre; moving rather than resizing keeps width and height unchanged.
    send_pointer(preview, GDK_BUTTON_PRESS, x, y);
    send_pointer(preview, GDK_MOTION_NOTIFY, x + 20, y + 30);
    send_pointer(preview, GDK_BUTTON_RELEASE, x + 20, y + 30);
    EXPECT_GT(std::strtod(entry_text(window, "area-left").c_str(), nullptr), 5);
    EXPECT_GT(std::strtod(entry_text(window, "area-top").c_str(), nullptr), 5);
    EXPECT_EQ(entry_text(window, "area-width"), "105.00");
    EXPECT_EQ(entry_text(window, "area-height"), "148.00");
}

TEST_F(AreaEditor, TheSettingsWindowOpensItModallyFromItsAreaButton) {
    // Built with the fixture's hooks but no event callback.
    dlg_setting settings(nullptr, api(), handle_, 0, "vs-dialogs", &hooks_, nullptr, nullptr);
    settings.show();
    settle();
    GtkWidget* button =
        find(GTK_WIDGET(settings.window()),
             ("option-" + std::to_string(option("自定义扫描区域")) + "-extra").c_str());
    // Sensitive because SetUp turned the custom area on.
    ASSERT_TRUE(gtk_widget_get_sensitive(button));
    // Static so the capture-less lambda, which g_timeout_add takes as a plain function, can set
    // it; it is reset because a static keeps its value between runs.
    static bool seen;
    seen = false;
    // The click below blocks in the editor's modal loop, so the editor is driven from a timer that
    // runs inside that loop, polling every 50 ms until the window exists.
    g_timeout_add(
        50,
        [](gpointer) -> gboolean {
            GtkWidget* editor = find_toplevel("dlg_area");
            if (!editor) return G_SOURCE_CONTINUE;
            seen = gtk_window_get_modal(GTK_WINDOW(editor));
            set_entry(editor, "area-width", "100");
            click(editor, "area-ok");
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_button_clicked(GTK_BUTTON(button));  // returns when the editor closes
    EXPECT_TRUE(seen);
    // Left is 0, so a width of 100 mm gives a right edge of 100 mm.
    EXPECT_NEAR(SANE_UNFIX(word("扫描区域右侧（mm）")), 100, 0.01);
    EXPECT_EQ(find_toplevel("dlg_area"), nullptr);
}

}  // namespace
}  // namespace ui_test
