// A ManagerV1 on the real backend and the virtual scanner, in a sandbox
// folder. Pump messages are dropped (the pump is quit), so a test delivers
// the device messages itself; events and pages are collected.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/SaneApi.h"
#include "support/scoped_env.h"
#include "v1/ManagerV1.h"

// The linked backend, recording the string values set by option title.
class RecordingSane : public SaneApi {
  public:
    SANE_Status Init(sane_event_callback callback, void* param) override {
        return real().Init(callback, param);
    }
    void Exit() override { real().Exit(); }
    SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool local_only) override {
        return real().GetDevices(list, local_only);
    }
    SANE_Status Open(const char* name, SANE_Handle* handle) override {
        return real().Open(name, handle);
    }
    void Close(SANE_Handle handle) override { real().Close(handle); }
    const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle handle,
                                                      SANE_Int option) override {
        return real().GetOptionDescriptor(handle, option);
    }
    SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                              SANE_Int* info) override;
    SANE_Status Start(SANE_Handle handle) override { return real().Start(handle); }
    void Cancel(SANE_Handle handle) override { real().Cancel(handle); }

    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> string_sets;  // title, value

  private:
    static SaneApi& real() { return LinkedSaneBackend(); }
};

class LegacyTest : public ::testing::Test,
                   public ver_1::LegacyEventReceiver,
                   public ver_1::LegacyImageReceiver {
  protected:
    // The virtual scanner's devices, for the whole test program: the driver
    // reads its device list once per process and remembers each device's
    // state, so every test that scans uses a device of its own.
    static constexpr const char* kDevices = R"({"devices":[
        {"name":"Dev A","speed":0},{"name":"Dev B","speed":0},
        {"name":"Dev Locked","speed":0,"locked":["颜色模式","文稿方向"],
         "defaults":{"颜色模式":"颜色自动识别","文稿方向":"自动文本方向识别"}},
        {"name":"escl:https://192.168.1.1:443","speed":0,"paper":10,"source":{"kind":"generated","paper":"A6"}},
        {"name":"escl:https://192.168.1.2:443","speed":0,"paper":10,"source":{"kind":"generated","paper":"A6"}},
        {"name":"escl:https://192.168.1.3:443","speed":0,"paper":10,"source":{"kind":"generated","paper":"A6"}},
        {"name":"escl:https://192.168.1.4:443","speed":0,"paper":10,"source":{"kind":"generated","paper":"A6"}}]})";
    void Start();
    void SetUp() override;
    void TearDown() override;

    // Waits for the arrival of n devices; their names in order.
    std::vector<std::string> WaitArrivals(size_t n);
    // Opens that device once it arrived.
    void Open(const std::string& name);
    // Scans and waits for the end of the scan; the announced page names.
    std::vector<std::string> ScanAll(const std::string& insert_before = "", bool insert = false);

    void OnLegacyEvent(int code, const std::string& text, bool flag) override;
    void OnLegacyImage(const std::string& name, const std::string& data_url) override;

    std::string Folder(const std::string& name) { return ver_1::ImageFolder(name); }
    // Writes a page of one grey level into the folder and the list.
    void PutPage(const std::string& folder, const std::string& name, int w, int h,
                 uint8_t grey = 0);
    static std::pair<int, int> SizeOf(const std::string& path);

    std::string root_;
    JzPump pump_ = nullptr;
    RecordingSane sane_;
    std::unique_ptr<ver_1::ManagerV1> manager_;
    testsupport::ScopedEnv env_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> arrivals_;
    std::vector<std::string> images_;
    std::vector<std::string> image_urls_;
    int finished_ = 0;
};

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
