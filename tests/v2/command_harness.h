// Protocol version 2 commands without a socket: a ManagerV2 in a sandbox folder
// on a fake device layer, replies and events collected as JSON. Shared by the
// command tests and the command fuzz target.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/SaneApi.h"
#include "support/scoped_env.h"
#include "v2/Command.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

// One scanner, "Fake Scanner", with a resolution list, a colour mode list, a
// duplex switch and the reset button. Events are delivered on the calling
// thread: arrival in Init, then on Start "working", the pages, "finished".
class FakeSane : public SaneApi {
  public:
    FakeSane();
    static constexpr const char* kDeviceName = "Fake Scanner";

    int pages_per_scan = 1;
    bool start_fails = false;

    SANE_Status Init(sane_event_callback callback, void* param) override;
    void Exit() override;
    SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool local_only) override;
    SANE_Status Open(const char* name, SANE_Handle* handle) override;
    void Close(SANE_Handle handle) override;
    const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle handle, SANE_Int option) override;
    SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                              SANE_Int* info) override;
    SANE_Status Start(SANE_Handle handle) override;
    void Cancel(SANE_Handle handle) override;

  private:
    void Deliver(int event, void* data, unsigned int flag);
    void ResetValues();

    sane_event_callback callback_ = nullptr;
    void* param_ = nullptr;
    bool open_ = false;
    std::vector<SANE_Option_Descriptor> options_;
    SANE_Word dpi_ = 0;
    std::string mode_;
    SANE_Word duplex_ = 0;
};

class CommandHarness : public ReplySink, public DeviceEventReceiver, public ScannedImageReceiver {
  public:
    // A fresh sandbox folder holds the configuration, documents and temporary files.
    CommandHarness();
    ~CommandHarness() override;

    // Runs one command message; the replies it sent (none for an ignored one).
    std::vector<JsonPtr> Send(const std::string& text);
    // Runs a command that must answer exactly once; that reply.
    JsonPtr Call(const std::string& text);
    // The last reply as the client received it.
    const std::string& last_reply_text() const { return last_reply_text_; }
    // Events sent since the last call, then forgotten.
    std::vector<JsonPtr> TakeEvents();

    ManagerV2& manager() { return *manager_; }
    FakeSane& sane() { return sane_; }
    const std::string& folder() const { return folder_; }

    bool SendText(const char* text, size_t len) override;
    void OnDeviceEvent(const ClientSession& session, DeviceEventKind kind, const std::string& text,
                       bool flag) override;
    void OnScannedImage(const ClientSession& session, const std::string& path, bool blank,
                        const ScannedPageInfo& page) override;

  private:
    std::string folder_;
    testsupport::ScopedEnv env_;
    JzPump pump_ = nullptr;
    FakeSane sane_;
    std::unique_ptr<ManagerV2> manager_;
    std::vector<JsonPtr> replies_;
    std::string last_reply_text_;
    std::vector<JsonPtr> events_;
};

}  // namespace ver_2
