/*
 * Drives the SANE entry points of the jzsane backend against the fake driver. init and init_ex
 * register the host callbacks and bring the driver up once. Driver events raised through
 * fake_scanner::raise are forwarded to the host's event or auth callback. open, start, read,
 * cancel, close and io_control translate between folded host handles and driver handles and map
 * driver results to SANE statuses. Exit tears everything down, yet a later call brings the driver
 * up again, so each test's expectations depend on the order of init, open and exit.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "backend_fixture.h"

namespace {

// What the host event callback saw on one call, so tests can check the handle, event code, data
// and param the backend passed.
struct Delivery {
    SANE_Handle handle;
    int event;
    void* data;
    void* param;
};

// Shared with the callbacks, which are plain functions; EntryPoints::SetUp clears them because
// they outlive each test.
std::vector<Delivery> g_deliveries;
int g_event_answer = 0;

// Host event callback: records each delivery and answers with g_event_answer, which the backend
// passes back to the driver.
int record_event(SANE_Handle handle, int event, void* data, unsigned int*, void* param) {
    g_deliveries.push_back({handle, event, data, param});
    return g_event_answer;
}

std::vector<std::string> g_auth_resources;

// Host auth callback: records the resource and fills the user and password buffers.
void record_auth(SANE_String_Const resource, SANE_Char* user, SANE_Char* password) {
    g_auth_resources.push_back(resource);
    std::strcpy(user, "u");
    std::strcpy(password, "p");
}

class EntryPoints : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        g_deliveries.clear();
        g_auth_resources.clear();
        g_event_answer = 0;
    }
};

TEST_F(EntryPoints, InitReportsVersionAndAnnouncesTheBackend) {
    // init_ex accepts a null version pointer. The second init does not initialise the driver
    // again, since initialize_calls stays 1.
    EXPECT_EQ(sane_jzsane_init_ex(nullptr, record_event, nullptr), SANE_STATUS_GOOD);
    SANE_Int version = 0;
    EXPECT_EQ(sane_jzsane_init_ex(&version, record_event, nullptr), SANE_STATUS_GOOD);
    // The SANE version code packs major 1, minor 0 and build 0x56CA = 22218; the driver receives
    // the same version as the text 1.0.22218.
    EXPECT_EQ(version, 0x010056CA);
    EXPECT_EQ(SANE_VERSION_MAJOR(version), 1);
    EXPECT_EQ(SANE_VERSION_BUILD(version), 22218);
    EXPECT_EQ(driver().version_text, "1.0.22218");
    EXPECT_EQ(driver().backend_name, "sane_tests");
    EXPECT_EQ(driver().initialize_calls, 1);
}

TEST_F(EntryPoints, AsyncIoQuestionIsAnsweredByTheBackend) {
    sane_jzsane_init(nullptr, nullptr);
    // With plain init there is no event callback, and the async-IO question gets 0xDE01. Once
    // init_ex supplies a callback, the backend answers 0 itself and does not forward the question
    // to the host.
    EXPECT_EQ(fake_scanner::raise(nullptr, SANE_EVENT_SUPPORT_ASYNC_IO, nullptr, nullptr), 0xDE01);
    sane_jzsane_init_ex(nullptr, record_event, nullptr);
    EXPECT_EQ(fake_scanner::raise(nullptr, SANE_EVENT_SUPPORT_ASYNC_IO, nullptr, nullptr), 0);
    EXPECT_TRUE(g_deliveries.empty());
}

TEST_F(EntryPoints, EventsReachTheHostWithFoldedHandleAndParam) {
    int param = 0;
    sane_jzsane_init_ex(nullptr, record_event, &param);
    g_event_answer = 7;
    char text[] = "working";
    auto* driver_handle = reinterpret_cast<SCANNERHANDLE>(0x12345678);
    EXPECT_EQ(fake_scanner::raise(driver_handle, SANE_EVENT_WORKING, text, nullptr), 7);
    // An event without a name is still delivered, and it is logged by its number.
    EXPECT_EQ(fake_scanner::raise(driver_handle, 9, nullptr, nullptr), 7);
    ASSERT_EQ(g_deliveries.size(), 2u);
    // The host handle is the driver handle with its low 16 bits XORed by its high 16: 0x5678 ^
    // 0x1234 = 0x444C gives 0x1234444C.
    EXPECT_EQ(g_deliveries[0].handle, reinterpret_cast<SANE_Handle>(0x1234444C));
    EXPECT_EQ(g_deliveries[0].data, text);
    EXPECT_EQ(g_deliveries[0].param, &param);
    EXPECT_EQ(g_deliveries[1].event, 9);
    EXPECT_TRUE(logged("sane callback invoked of event SANE_EVENT_WORKING\n"));
    EXPECT_TRUE(logged("sane callback invoked of event 9\n"));
}

TEST_F(EntryPoints, WithoutEventCallbackImagesAreDroppedAndAuthGoesToAuthCallback) {
    sane_jzsane_init(nullptr, record_auth);
    sane_image image{};
    // Without an event callback an image event is answered 0 and dropped. An auth request still
    // reaches the auth callback, which writes the user name into the request.
    EXPECT_EQ(fake_scanner::raise(nullptr, SANE_EVENT_IMAGE_OK, &image, nullptr), 0);
    sane_auth_request request{};
    request.resource = "res";
    EXPECT_EQ(fake_scanner::raise(nullptr, SANE_EVENT_NEED_AUTH, &request, nullptr), 0);
    ASSERT_EQ(g_auth_resources.size(), 1u);
    EXPECT_EQ(g_auth_resources[0], "res");
    EXPECT_STREQ(request.user_name, "u");
}

TEST_F(EntryPoints, ExitClearsCallbacksClosesDevicesAndShutsTheDriverDown) {
    SANE_Handle h = open_with_events();
    ASSERT_NE(h, nullptr);
    sane_jzsane_exit();
    // Exit closes the one open device and uninitialises the driver exactly once.
    EXPECT_EQ(driver().closed.size(), 1u);
    EXPECT_EQ(driver().uninitialize_calls, 1);
    // A later call brings the driver up again.
    EXPECT_EQ(sane_jzsane_start(h), SANE_STATUS_INVAL);
    EXPECT_EQ(driver().initialize_calls, 2);
}

TEST_F(EntryPoints, DeviceListSignalIsLoggedAtTheNextCall) {
    sane_jzsane_init(nullptr, nullptr);
    // The SIGUSR1 handler installed by init does not log. The message appears only at the next
    // entry-point call, get_devices here.
    ASSERT_EQ(std::raise(SIGUSR1), 0);
    EXPECT_FALSE(logged("Device list changed (10)...\n"));
    const SANE_Device** list = nullptr;
    sane_jzsane_get_devices(&list, SANE_FALSE);
    EXPECT_TRUE(logged("Device list changed (10)...\n"));
    sane_jzsane_exit();
    // After exit the process's own disposition is back.
    struct sigaction current {};
    // After exit the handler is gone and SIGUSR1 is back to SIG_DFL.
    sigaction(SIGUSR1, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(EntryPoints, OpenGivesTheFoldedHandle) {
    driver().next_handle = 0xABCD1234;
    SANE_Handle h = open_with_events();
    // 0xABCD1234 folds to 0xABCDB9F9 (0x1234 ^ 0xABCD = 0xB9F9). start unfolds it, so the driver
    // sees its own handle, with a count of -1.
    EXPECT_EQ(h, reinterpret_cast<SANE_Handle>(0xABCDB9F9));
    EXPECT_EQ(sane_jzsane_start(h), SANE_STATUS_GOOD);
    ASSERT_EQ(driver().started.size(), 1u);
    EXPECT_EQ(driver().started[0], reinterpret_cast<SCANNERHANDLE>(0xABCD1234));
    EXPECT_EQ(driver().start_counts[0], -1);
}

TEST_F(EntryPoints, OpenFailures) {
    sane_jzsane_init(nullptr, nullptr);
    // A null handle pointer is refused with INVAL, and a driver open failure of 0xDE02 maps to
    // UNSUPPORTED.
    EXPECT_EQ(sane_jzsane_open("dev", nullptr), SANE_STATUS_INVAL);
    SANE_Handle h = nullptr;
    driver().open_results = {0xDE02};
    EXPECT_EQ(sane_jzsane_open("dev", &h), SANE_STATUS_UNSUPPORTED);
}

TEST_F(EntryPoints, OpenAsksForAuthorisationAndRetriesOnce) {
    sane_jzsane_init_ex(nullptr, record_event, nullptr);
    // The first open is denied, so the backend raises SANE_EVENT_NEED_AUTH with a null handle.
    // Because the callback answers 0, it opens a second time, which succeeds.
    driver().open_results = {JZ_SCANNER_ERR_ACCESS_DENIED, JZ_SCANNER_OK};
    SANE_Handle h = nullptr;
    EXPECT_EQ(sane_jzsane_open("dev", &h), SANE_STATUS_GOOD);
    EXPECT_EQ(driver().open_calls, 2);
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].event, SANE_EVENT_NEED_AUTH);
    EXPECT_EQ(g_deliveries[0].handle, nullptr);

    // A second denial after the retry ends the open with ACCESS_DENIED; there is no third attempt.
    driver().open_results = {JZ_SCANNER_ERR_ACCESS_DENIED, JZ_SCANNER_ERR_ACCESS_DENIED};
    EXPECT_EQ(sane_jzsane_open("dev", &h), SANE_STATUS_ACCESS_DENIED);

    // A non-zero answer from the host's callback turns the denial into CANCELLED instead of a
    // retry.
    g_event_answer = 1;
    driver().open_results = {JZ_SCANNER_ERR_ACCESS_DENIED};
    EXPECT_EQ(sane_jzsane_open("dev", &h), SANE_STATUS_CANCELLED);

    // With an empty resource no auth request is raised, and the denial is returned as
    // ACCESS_DENIED.
    driver().auth_resource = "";
    driver().open_results = {JZ_SCANNER_ERR_ACCESS_DENIED};
    EXPECT_EQ(sane_jzsane_open("dev", &h), SANE_STATUS_ACCESS_DENIED);
}

TEST_F(EntryPoints, StaleHandles) {
    SANE_Handle h = open_with_events();
    EXPECT_EQ(sane_jzsane_close(h), SANE_STATUS_GOOD);
    // After close the handle no longer resolves: calls that need the driver handle fail with
    // INVAL. A second close and a cancel still report GOOD, and the driver is closed only once.
    EXPECT_EQ(sane_jzsane_start(h), SANE_STATUS_INVAL);
    SANE_Byte buffer[4];
    EXPECT_EQ(sane_jzsane_read(h, buffer, 4, nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(sane_jzsane_close(h), SANE_STATUS_GOOD);
    EXPECT_EQ(sane_jzsane_cancel(h), SANE_STATUS_GOOD);
    SANE_Parameters params;
    EXPECT_EQ(sane_jzsane_get_parameters(h, &params), SANE_STATUS_INVAL);  // null driver handle
    EXPECT_EQ(sane_jzsane_get_parameters(h, nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(sane_jzsane_get_option_descriptor(h, 0), nullptr);
    SANE_Int value = 0;
    EXPECT_EQ(sane_jzsane_control_option(h, 0, SANE_ACTION_GET_VALUE, &value, nullptr),
              SANE_STATUS_INVAL);
    EXPECT_EQ(driver().closed.size(), 1u);
}

TEST_F(EntryPoints, CloseFailureIsMapped) {
    SANE_Handle h = open_with_events();
    // A failing close result, 0x10D, maps to IO_ERROR.
    driver().close_result = 0x10D;
    EXPECT_EQ(sane_jzsane_close(h), SANE_STATUS_IO_ERROR);
}

TEST_F(EntryPoints, IoModeSelectFdAndStatusTexts) {
    SANE_Handle h = open_with_events();
    // Only blocking IO is offered. get_select_fd reports UNSUPPORTED and leaves fd untouched.
    EXPECT_EQ(sane_jzsane_set_io_mode(h, SANE_TRUE), SANE_STATUS_UNSUPPORTED);
    EXPECT_EQ(sane_jzsane_set_io_mode(h, SANE_FALSE), SANE_STATUS_GOOD);
    SANE_Int fd = -5;
    EXPECT_EQ(sane_jzsane_get_select_fd(h, &fd), SANE_STATUS_UNSUPPORTED);
    EXPECT_EQ(fd, -5);
    EXPECT_STREQ(sane_jzsane_strstatus(SANE_STATUS_GOOD), "OK");
    EXPECT_STREQ(sane_jzsane_err_desc(SANE_STATUS_NO_DOCS), "no paper");
    EXPECT_TRUE(logged("sane_set_io_mode\n"));
}

TEST_F(EntryPoints, ReadPassesDataUntilEof) {
    SANE_Handle h = open_plain();
    driver().image = {1, 2, 3, 4, 5};
    SANE_Byte buffer[4];
    SANE_Int length = 0;
    // Five image bytes read through a four-byte buffer give 4, then the remaining 1, then EOF with
    // length 0.
    EXPECT_EQ(sane_jzsane_read(h, buffer, 4, &length), SANE_STATUS_GOOD);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(sane_jzsane_read(h, buffer, 4, &length), SANE_STATUS_GOOD);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(sane_jzsane_read(h, buffer, 4, &length), SANE_STATUS_EOF);
    EXPECT_EQ(length, 0);
}

TEST_F(EntryPoints, StartAndCancelReportDriverResults) {
    SANE_Handle h = open_with_events();
    driver().start_result = 0xDE07;
    // start maps the driver's 0xDE07 to SANE_STATUS_NO_DOCS.
    EXPECT_EQ(sane_jzsane_start(h), SANE_STATUS_NO_DOCS);
    driver().stop_result = 0x10D;
    EXPECT_EQ(static_cast<int>(sane_jzsane_cancel(h)), 0x10D);  // raw, unmapped
    EXPECT_TRUE(logged("sane_start\n"));
}

TEST_F(EntryPoints, IoControlMapsAndReloadsOn262) {
    SANE_Handle h = open_with_events();
    driver().control_result = 0x10C;
    // 0x10C maps to NO_MEM. The reload result counts as success and is logged with the control
    // code as 8-digit lowercase hex.
    EXPECT_EQ(sane_jzsane_io_control(h, 0x0C0DE121, nullptr, nullptr), SANE_STATUS_NO_MEM);
    driver().control_result = JZ_SCANNER_ERR_RELOAD_OPT_PARAM;
    EXPECT_EQ(sane_jzsane_io_control(h, 0x0C0DE119, nullptr, nullptr), SANE_STATUS_GOOD);
    EXPECT_TRUE(logged("the setting '0x0c0de119' affects other options value, RELOAD ...\n"));
}

}  // namespace
