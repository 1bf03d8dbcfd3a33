// The windows as a host of the object face gets them: the dialog library
// loaded on the first window, the progress window fed by the driver's events,
// its cancel button, and a clean refusal without a display.
#include <chrono>
#include <cstring>
#include <thread>

#include "jzsane_face.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

class face_test : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize(nullptr), 0); }
    void TearDown() override {
        if (scanner_) scanner_->release();
        uninitialize();
    }
    void open(uint32_t id) { ASSERT_EQ(open_scanner(id, &scanner_), 0); }
    // Takes pages until a wait ends without any; the number taken. Without a
    // progress window the end of the scan can come with the last pages, so
    // that wait needs a limit.
    int take_pages(int timeout_ms = -1) {
        int pages = 0;
        while (scanner_->wait_images(timeout_ms) > 0) {
            while (IScanImg* img = scanner_->take_image()) {
                img->release();
                ++pages;
            }
        }
        return pages;
    }

    ISaneInvoker* scanner_ = nullptr;
};

using FaceWindows = face_test;
using NoDisplay = face_test;

TEST_F(NoDisplay, AskingForAWindowFailsAndTheScanGoesOnWithoutIt) {
    open(kDeviceId);
    EXPECT_FALSE(scanner_->show_settings(nullptr, false, true));
    EXPECT_FALSE(scanner_->show_progress(nullptr));
    ASSERT_EQ(scanner_->start(), 0);
    EXPECT_EQ(take_pages(1000), 10);
}

TEST_F(FaceWindows, TheProgressWindowCountsSheetsAndImagesOfAFiveSheetDuplexScan) {
    open(kDeviceId);
    ASSERT_TRUE(scanner_->show_progress(nullptr));
    GtkWidget* window = find_toplevel("dlg_indicator");
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "正在扫描……");
    check_window(window, "progress");
    ASSERT_EQ(scanner_->start(), 0);
    const auto started = std::chrono::steady_clock::now();
    // The window reports the end a few seconds after showing it.
    EXPECT_EQ(take_pages(), 10);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(find_toplevel("dlg_indicator"), nullptr) << "the end of the wait closes it";
}

TEST_F(FaceWindows, TheProgressWindowShowsTheCountsAndTheEnd) {
    open(kDeviceId);
    ASSERT_TRUE(scanner_->show_progress(nullptr));
    GtkWidget* window = find_toplevel("dlg_indicator");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(scanner_->start(), 0);
    // The host lets the window run without waiting for pages.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::strcmp(gtk_window_get_title(GTK_WINDOW(window)), "扫描结束") != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        wait_ms(10);
    }
    EXPECT_EQ(entry_text(window, "progress-sheets"), "5");
    EXPECT_EQ(entry_text(window, "progress-images"), "10");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "扫描结束");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(find(window, "progress-cancel"))), "关闭");
    EXPECT_FALSE(gtk_widget_get_visible(find(window, "progress-counters")));
    EXPECT_TRUE(gtk_widget_get_visible(find(window, "progress-message")));
    check_window(window, "progress-finished");
    scanner_->close_windows();
}

TEST_F(FaceWindows, TheCancelButtonStopsTheScan) {
    open(kDeviceId + 1);  // slow, with 50 sheets
    ASSERT_TRUE(scanner_->show_progress(nullptr));
    GtkWidget* window = find_toplevel("dlg_indicator");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(scanner_->start(), 0);
    ASSERT_GT(scanner_->wait_images(10000), 0);
    click(window, "progress-cancel");
    // The wait that meets the cancel stops the scan and closes the window.
    int pages = 0;
    for (int i = 0; i < 100 && find_toplevel("dlg_indicator"); ++i) {
        while (IScanImg* img = scanner_->take_image()) {
            img->release();
            ++pages;
        }
        scanner_->wait_images(100);
    }
    EXPECT_EQ(find_toplevel("dlg_indicator"), nullptr);
    // The driver's end follows, now to the host.
    int event = 0;
    for (int i = 0; i < 500 && event != 11; ++i) {
        event = scanner_->next_event();
        if (event != 11) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(event, 11);
    EXPECT_LT(pages, 10);
}

TEST_F(FaceWindows, AFailedStartShowsWhyInTheProgressWindowWhichThenClosesItself) {
    open(kDeviceId + 2);  // no paper
    ASSERT_TRUE(scanner_->show_progress(nullptr));
    GtkWidget* window = find_toplevel("dlg_indicator");
    ASSERT_NE(scanner_->start(), 0);
    wait_ms(100);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "扫描结束");
    GtkWidget* message = find(window, "progress-message");
    EXPECT_TRUE(gtk_widget_get_visible(message));
    EXPECT_NE(std::string(gtk_label_get_label(GTK_LABEL(message))).find("red"), std::string::npos);
    // Its end report closes it instead of reaching the host.
    wait_ms(3300);
    EXPECT_EQ(find_toplevel("dlg_indicator"), nullptr);
    EXPECT_EQ(scanner_->next_event(), 0);
}

TEST_F(FaceWindows, TheSettingsWindowSavesWhatTheUserSetsAndItsOkEndsTheWait) {
    open(kDeviceId);
    ASSERT_TRUE(scanner_->show_settings(nullptr, false, true));
    GtkWidget* window = find_toplevel("dlg_setting");
    ASSERT_NE(window, nullptr);
    const int resolution = scanner_->option_id_resolution();
    gtk_range_set_value(GTK_RANGE(find(window, ("option-" + std::to_string(resolution)).c_str())),
                        300);
    char text[512];
    unsigned int length = sizeof text;
    ASSERT_EQ(scanner_->export_settings(text, &length), 0);
    // Base64 of a JSON object whose only member is the resolution.
    EXPECT_NE(std::strlen(text), 0u);
    EXPECT_STRNE(text, "e30=");

    gtk_button_clicked(GTK_BUTTON(find(window, "setting-ok")));
    EXPECT_EQ(scanner_->wait_images(1000), 0);
    EXPECT_EQ(find_toplevel("dlg_setting"), nullptr);

    // Restoring the defaults in a new window empties the saved settings.
    ASSERT_TRUE(scanner_->show_settings(nullptr, false, false));
    window = find_toplevel("dlg_setting");
    GtkWidget* restore = find_labelled(window, "恢复默认设置");
    ASSERT_NE(restore, nullptr);
    gtk_button_clicked(GTK_BUTTON(restore));
    length = sizeof text;
    ASSERT_EQ(scanner_->export_settings(text, &length), 0);
    EXPECT_STREQ(text, "e30=");
    scanner_->close_windows();
    EXPECT_EQ(find_toplevel("dlg_setting"), nullptr);
}

}  // namespace
}  // namespace ui_test
