// Tone curves: the tables, the driver's block, and the editor that writes it.
#include <scanner.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dlg_gamma.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using namespace jzsane::ui;

TEST(ToneCurve, TablesFollowThePolynomialThroughThePointsWithinTheEndPoints) {
    const auto identity = curve_table(identity_curve());
    const auto negative = curve_table({{0, 255}, {255, 0}});
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(identity[static_cast<size_t>(i)], i);
        EXPECT_EQ(negative[static_cast<size_t>(i)], 255 - i);
    }
    // A parabola through three points: exact at them, rounded half up between.
    const auto bright = curve_table({{0, 0}, {128, 170}, {255, 255}});
    EXPECT_EQ(bright[0], 0);
    EXPECT_EQ(bright[128], 170);
    EXPECT_EQ(bright[255], 255);
    // y = a x + b x^2 through the points, at x = 64.
    const double b = (170.0 / 128 - 255.0 / 255) / (128 - 255);
    const double a = 1 - b * 255;
    EXPECT_EQ(bright[64], static_cast<int>(std::floor(a * 64 + b * 64 * 64 + 0.5)));
    // Outputs beyond the end points' range are cut to it.
    const auto high = curve_table({{0, 0}, {64, 255}, {255, 128}});
    EXPECT_EQ(*std::max_element(high.begin(), high.end()), 128);
}

TEST(ToneCurve, TheBlockHoldsPointCountsInnerPointsAndOneTablePerColour) {
    std::array<tone_curve, kCurves> curves;
    curves.fill(identity_curve());
    curves[0] = {{0, 0}, {100, 150}, {255, 255}};
    curves[1] = {{0, 255}, {255, 0}};  // red inverted after the common curve
    const auto block = write_curve_block(curves, false);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(block[8], 100);
    EXPECT_EQ(block[9], 150);
    EXPECT_EQ(block[40 + 100], 255 - 150);
    EXPECT_EQ(block[296 + 100], 150);
    EXPECT_EQ(block[552 + 100], 150);

    const auto read = read_curve_block(block.data(), block.size());
    EXPECT_EQ(read[0].size(), 3u);
    EXPECT_EQ(read[0][1].in, 100);
    EXPECT_EQ(read[0][1].out, 150);

    // A grey block: the first curve only, in every table.
    const auto grey = write_curve_block(curves, true);
    EXPECT_EQ(grey[4], 1);
    EXPECT_EQ(grey[40 + 100], 150);
    EXPECT_EQ(grey[552 + 100], 150);
}

class ToneCurveEditor : public device_test {
  protected:
    void SetUp() override {
        device_test::SetUp();
        port_ = std::make_unique<device_port>(api(), handle_);
        editor_ = std::make_unique<dlg_gamma>(nullptr, *port_);
        editor_->show();
        settle();
        window_ = GTK_WIDGET(editor_->window());
    }
    void TearDown() override {
        editor_.reset();
        device_test::TearDown();
    }
    std::array<uint8_t, kCurveBlockSize> block() {
        std::array<uint8_t, kCurveBlockSize> data{};
        unsigned int length = data.size();
        EXPECT_EQ(sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_GET_TONE_CURVE, data.data(),
                                         &length),
                  SANE_STATUS_GOOD);
        return data;
    }

    std::unique_ptr<device_port> port_;
    std::unique_ptr<dlg_gamma> editor_;
    GtkWidget* window_ = nullptr;
};

TEST_F(ToneCurveEditor, ShowsSchemesAndTheFourChannels) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window_)), "自定义色调曲线");
    GtkComboBox* channel = GTK_COMBO_BOX(find(window_, "gamma-channel"));
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        gtk_combo_box_set_active(channel, i);
        names.push_back(combo_text(GTK_WIDGET(channel)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"RGB", "红", "绿", "蓝"}));
    gtk_combo_box_set_active(channel, 0);
    check_window(window_, "gamma");
}

TEST_F(ToneCurveEditor, OkWritesTheCurvesAndCancelWritesNothing) {
    const auto before = block();
    // The colour negative, then cancelled.
    gtk_combo_box_set_active(GTK_COMBO_BOX(find(window_, "gamma-scheme")), 1);
    click(window_, "gamma-cancel");
    EXPECT_EQ(block(), before);

    // The red curve's first end point raised through the edits, then accepted.
    gtk_combo_box_set_active(GTK_COMBO_BOX(find(window_, "gamma-channel")), 1);
    EXPECT_EQ(entry_text(window_, "gamma-input"), "0");
    EXPECT_EQ(entry_text(window_, "gamma-output"), "0");
    set_entry(window_, "gamma-output", "30");
    click(window_, "gamma-ok");
    const auto after = block();
    // Red: the negative first, then 30 at its dark end.
    EXPECT_EQ(after[40 + 255], 30);
    EXPECT_EQ(after[40 + 0], 255);
    EXPECT_EQ(after[296 + 0], 255);
    EXPECT_EQ(after[296 + 255], 0);

    // "初始化" resets the channel's curve.
    click(window_, "gamma-reset");
    EXPECT_EQ(entry_text(window_, "gamma-output"), "0");
}

TEST_F(ToneCurveEditor, AClickAddsAPointThatDragsAndOkWritesIt) {
    GtkWidget* area = find(window_, "gamma-curve");
    GtkAllocation box;
    gtk_widget_get_allocation(area, &box);
    // The middle of the curve area, then a drag upwards.
    const double x = box.width / 2.0, y = box.height / 2.0;
    send_pointer(area, GDK_BUTTON_PRESS, x, y);
    const int input = std::stoi(entry_text(window_, "gamma-input"));
    EXPECT_NEAR(input, 128, 2);
    send_pointer(area, GDK_MOTION_NOTIFY, x, y - 40);
    send_pointer(area, GDK_BUTTON_RELEASE, x, y - 40);
    EXPECT_EQ(std::stoi(entry_text(window_, "gamma-input")), input);
    const int output = std::stoi(entry_text(window_, "gamma-output"));
    EXPECT_GT(output, 150);
    click(window_, "gamma-ok");
    const auto written = block();
    EXPECT_EQ(written[4], 1);
    EXPECT_EQ(written[8], input);
    EXPECT_EQ(written[9], output);
    EXPECT_EQ(written[40 + input], output);
}

}  // namespace
}  // namespace ui_test
