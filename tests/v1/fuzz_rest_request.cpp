// Feeds request bytes through the REST request reader and the endpoint table
// against a ManagerV1 without devices, in a sandbox documents folder that
// holds one image folder with two pages, so the folder operations run for real.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "JzBase.h"
#include "device/SaneApi.h"
#include "v1/ImageFolder.h"
#include "v1/ManagerV1.h"
#include "v1/RestEndpoints.h"

namespace {

// A device layer with no devices: nothing arrives, nothing opens.
class NoDevices : public SaneApi {
  public:
    SANE_Status Init(sane_event_callback, void*) override { return SANE_STATUS_GOOD; }
    void Exit() override {}
    SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool) override {
        static const SANE_Device* kNone[] = {nullptr};
        *list = kNone;
        return SANE_STATUS_GOOD;
    }
    SANE_Status Open(const char*, SANE_Handle*) override { return SANE_STATUS_INVAL; }
    void Close(SANE_Handle) override {}
    const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle, SANE_Int) override {
        return nullptr;
    }
    SANE_Status ControlOption(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) override {
        return SANE_STATUS_UNSUPPORTED;
    }
    SANE_Status Start(SANE_Handle) override { return SANE_STATUS_INVAL; }
    void Cancel(SANE_Handle) override {}
};

std::string* sandbox = nullptr;
NoDevices* devices = nullptr;
ver_1::ManagerV1* manager = nullptr;

void SeedFolder() {
    const std::string folder = ver_1::ImageFolder("p");
    std::filesystem::create_directories(folder);
    ver_1::ImageList names;
    for (const char* name : {"1.jpg", "2.jpg"}) {
        JzImage image = nullptr;
        if (JzBase_CreateImage(16, 12, JZ_IMAGE_RGB, 1, &image) != 0) continue;
        uint8_t* pixels = nullptr;
        JzImageInfo info{};
        JzBase_GetImageData(image, &pixels);
        JzBase_GetImageInfo(image, &info);
        memset(pixels, 200, static_cast<size_t>(info.stride) * info.height);
        ver_1::SavePage(image, folder, name);
        JzBase_DestroyImage(image);
        names.push_back(name);
    }
    ver_1::WriteImageList(folder, names);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/fuzz-rest-XXXXXX";
    if (!mkdtemp(dir)) abort();
    sandbox = new std::string(dir);
    setenv("SCANHOST_DOCUMENTS_DIR", (*sandbox + "/documents").c_str(), 1);
    setenv("SCANHOST_CONFIG_DIR", (*sandbox + "/config").c_str(), 1);
    setenv("TMPDIR", sandbox->c_str(), 1);
    devices = new NoDevices();
    manager = new ver_1::ManagerV1(nullptr, *devices);
    SeedFolder();
    atexit([] {
        delete manager;
        delete devices;
        std::error_code ignored;
        std::filesystem::remove_all(*sandbox, ignored);
        delete sandbox;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HttpRequestReader reader(1 << 20, [](HttpRequest& request, std::vector<uint8_t>& body) {
        // An upload would send traffic to whatever host a mutation makes up.
        if (request.path == "/WebScan/uploadImage") return;
        ver_1::AnswerRestRequest(*manager, request, body);
    });
    reader.Feed(data, size);
    return 0;
}
