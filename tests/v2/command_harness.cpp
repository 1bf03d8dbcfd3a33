/*
 * Implements the v2 test harness. FakeSane is an in-memory SANE backend with one sheetfed device
 * and six option descriptors, index 0 being the option count. CommandHarness drives a ManagerV2 on
 * it through DispatchCommand inside a temporary sandbox folder. Init announces the device through
 * the callback, Open needs Init first, and Start delivers its working, page and finished events
 * synchronously before returning. The harness is the manager's receiver: replies parsed during one
 * dispatch are handed back by Send, while device and image events queue up until TakeEvents.
 */
#include "command_harness.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <utility>

#include "v2/CommandTable.h"
#include "v2/Events.h"

namespace ver_2 {

namespace {

// Following the SANE word-list rule, the first word is the count: three values follow, which the
// loop in ControlOption relies on.
const SANE_Word kDpiList[] = {3, 150, 200, 300};
// Null-terminated, as SANE string lists are; ControlOption walks the list up to the null.
const SANE_String_Const kModes[] = {"彩色", "灰度", "黑白", nullptr};

// The title is reused as name and description. Every option is marked software-settable and
// software-detectable.
SANE_Option_Descriptor Option(const char* title, SANE_Value_Type type, SANE_Int size) {
    SANE_Option_Descriptor d{};
    d.name = title;
    d.title = title;
    d.desc = title;
    d.type = type;
    d.size = size;
    d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    return d;
}

// Where the service keeps its files, each pointed into the sandbox.
const std::pair<const char*, const char*> kSandboxEnv[] = {
    {"SCANHOST_CONFIG_DIR", "config"}, {"SCANHOST_DOCUMENTS_DIR", "documents"}, {"TMPDIR", "tmp"}};

}  // namespace

FakeSane::FakeSane() {
    // Index 0 must be the count option; ControlOption reports options_.size(), here 6.
    options_.push_back(Option("", SANE_TYPE_INT, sizeof(SANE_Word)));  // the option count
    options_.push_back(Option("基本设置", SANE_TYPE_GROUP, 0));
    SANE_Option_Descriptor dpi = Option("分辨率", SANE_TYPE_INT, sizeof(SANE_Word));
    dpi.constraint_type = SANE_CONSTRAINT_WORD_LIST;
    dpi.constraint.word_list = kDpiList;
    options_.push_back(dpi);
    SANE_Option_Descriptor mode = Option("颜色模式", SANE_TYPE_STRING, 32);
    mode.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    mode.constraint.string_list = kModes;
    options_.push_back(mode);
    options_.push_back(Option("双面", SANE_TYPE_BOOL, sizeof(SANE_Word)));
    options_.push_back(Option("恢复默认设置", SANE_TYPE_BUTTON, 0));
    ResetValues();
}

void FakeSane::ResetValues() {
    dpi_ = 200;
    mode_ = "彩色";
    duplex_ = 0;
}

// The device handle passed on is this only while a device is open, and null otherwise. flag is
// copied to a local so the callback can receive its address.
void FakeSane::Deliver(int event, void* data, unsigned int flag) {
    if (callback_) callback_(open_ ? this : nullptr, event, data, &flag, param_);
}

SANE_Status FakeSane::Init(sane_event_callback callback, void* param) {
    callback_ = callback;
    param_ = param;
    // The arrival is delivered during Init itself. device lives on the stack, so the callback must
    // copy whatever it keeps.
    SANE_Device device{kDeviceName, "Fake", "Scanner", "sheetfed scanner"};
    Deliver(SANE_EVENT_DEVICE_ARRIVED, &device, 0);
    return SANE_STATUS_GOOD;
}

void FakeSane::Exit() {
    // Clearing the callback drops later Deliver calls and makes Open fail until Init runs again.
    callback_ = nullptr;
    param_ = nullptr;
    open_ = false;
}

SANE_Status FakeSane::GetDevices(const SANE_Device*** list, SANE_Bool) {
    // Static, so the returned list stays valid after the call returns.
    static const SANE_Device kDevice{kDeviceName, "Fake", "Scanner", "sheetfed scanner"};
    static const SANE_Device* kList[] = {&kDevice, nullptr};
    *list = kList;
    return SANE_STATUS_GOOD;
}

SANE_Status FakeSane::Open(const char* name, SANE_Handle* handle) {
    // Only one open at a time, and only under the fake's own name. A second Open, an unknown name,
    // or an Open before Init gets SANE_STATUS_INVAL.
    if (!callback_ || open_ || strcmp(name, kDeviceName) != 0) return SANE_STATUS_INVAL;
    open_ = true;
    *handle = this;
    return SANE_STATUS_GOOD;
}

void FakeSane::Close(SANE_Handle) { open_ = false; }

const SANE_Option_Descriptor* FakeSane::GetOptionDescriptor(SANE_Handle, SANE_Int option) {
    if (option < 0 || static_cast<size_t>(option) >= options_.size()) return nullptr;
    return &options_[static_cast<size_t>(option)];
}

SANE_Status FakeSane::ControlOption(SANE_Handle, SANE_Int option, SANE_Action action, void* value,
                                    SANE_Int* info) {
    // info is zeroed first, so the fake never asks the caller to reload options or parameters.
    if (info) *info = 0;
    const bool get = action == SANE_ACTION_GET_VALUE;
    // Refuses any call while closed, and any action other than get or set.
    if (!open_ || (!get && action != SANE_ACTION_SET_VALUE)) return SANE_STATUS_INVAL;
    auto* word = static_cast<SANE_Word*>(value);
    switch (option) {
        case 0:
            // The option count is read-only.
            if (!get) return SANE_STATUS_INVAL;
            *word = static_cast<SANE_Word>(options_.size());
            return SANE_STATUS_GOOD;
        case 2:
            if (get) {
                *word = dpi_;
                return SANE_STATUS_GOOD;
            }
            // A set must match a listed value exactly. For example, 300 is accepted, while 250 is
            // refused and the value stays where it was.
            for (int i = 1; i <= kDpiList[0]; ++i)
                if (kDpiList[i] == *word) {
                    dpi_ = *word;
                    return SANE_STATUS_GOOD;
                }
            return SANE_STATUS_INVAL;
        case 3:
            if (get) {
                // Writes at most 32 bytes, the option's size, including the terminator; a longer
                // mode text would be cut.
                snprintf(static_cast<char*>(value), 32, "%s", mode_.c_str());
                return SANE_STATUS_GOOD;
            }
            for (const SANE_String_Const* m = kModes; *m; ++m)
                if (strcmp(*m, static_cast<const char*>(value)) == 0) {
                    mode_ = *m;
                    return SANE_STATUS_GOOD;
                }
            return SANE_STATUS_INVAL;
        case 4:
            if (get)
                *word = duplex_;
            else
                duplex_ = *word != 0;
            return SANE_STATUS_GOOD;
        case 5:
            // The button cannot be read; setting it restores 200 dpi, 彩色 and duplex off.
            if (get) return SANE_STATUS_INVAL;
            ResetValues();
            return SANE_STATUS_GOOD;
        default:
            return SANE_STATUS_INVAL;
    }
}

SANE_Status FakeSane::Start(SANE_Handle) {
    // A set start_fails refuses the scan just like a closed device does.
    if (!open_ || start_fails) return SANE_STATUS_INVAL;
    char working[] = "正在扫描";
    Deliver(SANE_EVENT_WORKING, working, 0);
    // Pages alternate between two grey levels, 0x40 on even indexes and 0xFF on odd ones. pixels
    // lives on the stack, so each page must be consumed inside its callback.
    for (int page = 0; page < pages_per_scan; ++page) {
        SANE_Byte pixels[8 * 8];
        memset(pixels, page % 2 ? 0xFF : 0x40, sizeof pixels);
        sane_image image{};
        // In SANE_Parameters order: grey, last frame, then 8 for bytes per line, pixels per line,
        // lines and depth, which makes an 8 by 8 page with one byte per pixel.
        image.header = {SANE_FRAME_GRAY, SANE_TRUE, 8, 8, 8, 8};
        image.data = pixels;
        Deliver(SANE_EVENT_IMAGE_OK, &image, 0);
    }
    char finished[] = "扫描完成";
    Deliver(SANE_EVENT_SCAN_FINISHED, finished, 0);
    return SANE_STATUS_GOOD;
}

void FakeSane::Cancel(SANE_Handle) {}

CommandHarness::CommandHarness() {
    // mkdtemp fills in the XXXXXX in place. If it fails, folder_ stays empty and the destructor
    // removes nothing.
    std::string templ = std::filesystem::temp_directory_path() / "scanhost-commands-XXXXXX";
    folder_ = mkdtemp(templ.data()) ? templ : "";
    for (const char* sub : {"config", "documents", "tmp"})
        std::filesystem::create_directories(folder_ + "/" + sub);
    // The variables are set before the manager is constructed, so everything it creates afterwards
    // sees the sandbox paths.
    for (const auto& [name, sub] : kSandboxEnv) env_.Set(name, folder_ + "/" + sub);
    // Pump messages are dropped (a quit pump refuses posts): tests play the
    // service thread's part themselves, e.g. manager().OnScanFinished(manager().current_scan()).
    JzBase_CreateMsgPump(&pump_);
    JzBase_QuitMsgPump(pump_);
    manager_ = std::make_unique<ManagerV2>(pump_, sane_);
    // The harness serves as both receivers.
    manager_->SetReceivers(this, this);
}

CommandHarness::~CommandHarness() {
    // Receivers are detached before the manager is destroyed, so nothing reaches the harness
    // during teardown; the pump goes only after the manager that uses it.
    manager_->SetReceivers(nullptr, nullptr);
    manager_.reset();
    JzBase_DestroyMsgPump(pump_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::vector<JsonPtr> CommandHarness::Send(const std::string& text) {
    // replies_ is cleared first and handed out with std::exchange, which leaves it empty for the
    // next command.
    replies_.clear();
    DispatchCommand(reinterpret_cast<const uint8_t*>(text.data()), text.size(), *this, *manager_);
    return std::exchange(replies_, {});
}

JsonPtr CommandHarness::Call(const std::string& text) {
    std::vector<JsonPtr> replies = Send(text);
    // The caller expects exactly one reply; none or several give a null pointer.
    if (replies.size() != 1) return nullptr;
    return std::move(replies.front());
}

std::vector<JsonPtr> CommandHarness::TakeEvents() { return std::exchange(events_, {}); }

bool CommandHarness::SendText(const char* text, size_t len) {
    // The raw text is kept as well, and the send always reports success. Text that cJSON cannot
    // parse is stored as a null entry.
    last_reply_text_.assign(text, len);
    replies_.emplace_back(cJSON_ParseWithLength(text, len));
    return true;
}

void CommandHarness::OnDeviceEvent(const ClientSession& session, DeviceEventKind kind,
                                   const std::string& text, bool flag) {
    // One device event may yield several JSON events; all of them are appended in order.
    for (JsonPtr& event : DeviceEvents(session, kind, text, flag))
        events_.push_back(std::move(event));
}

void CommandHarness::OnScannedImage(const ClientSession& session, const std::string& path,
                                    bool blank, const ScannedPageInfo& page) {
    // Each scanned page adds one scan_image event built from the session, path, blank flag and
    // page details.
    events_.push_back(ScanImageEvent(session, path, blank, page));
}

}  // namespace ver_2
