// Feeds JSON command messages through the protocol version 2 dispatcher, one
// per input, against a fake device layer. The manager lives across inputs, so
// sequences of commands (init, open, scan, batches) are reached too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_harness.h"
#include "files/GlobalConfig.h"

namespace {

ver_2::CommandHarness* harness = nullptr;

// The service would write and read wherever a client says; here every path
// stays in the sandbox folder.
bool NamesAPathOutside(const std::string& text, const std::string& folder) {
    JsonPtr request(cJSON_Parse(text.c_str()));
    if (!request) return false;
    std::vector<std::string> paths;
    for (const char* key : {"image_path", "folder"})
        if (std::optional<std::string> path = JsonString(request.get(), key))
            paths.push_back(*path);
    for (const char* key : {"image_path_list", "file_path_list"})
        for (const std::string& path :
             JsonStringArray(request.get(), key).value_or(std::vector<std::string>{}))
            paths.push_back(path);
    for (const std::string& path : paths)
        if (path.compare(0, folder.size(), folder) != 0 || path.find("..") != std::string::npos)
            return true;
    return false;
}

// Uploads with a server named would send traffic to whatever host a mutation
// makes up; without one they still run every step short of connecting.
bool NamesAServer(const std::string& text) {
    JsonPtr request(cJSON_Parse(text.c_str()));
    if (!request) return false;
    for (const char* key : {"http_host", "ftp_host"})
        if (!JsonString(request.get(), key).value_or("").empty()) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness = new ver_2::CommandHarness();
    atexit([] { delete harness; });  // removes the sandbox folder
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (NamesAPathOutside(text, harness->folder()) || NamesAServer(text)) return 0;
    harness->Send(text);
    harness->TakeEvents();
    ver_2::ManagerV2& m = harness->manager();
    if (m.scanning()) m.OnScanFinished(m.current_scan());  // the pump would bring the scan's end
    files::GlobalConfig sandbox;
    sandbox.file_save_path = harness->folder() + "/documents/";
    files::GlobalConfig now = m.global_config();
    std::string ignored;
    if (now.file_save_path != sandbox.file_save_path ||
        now.file_name_prefix != sandbox.file_name_prefix)
        m.SetGlobalConfig(sandbox, files::kFileSavePath | files::kFileNamePrefix, &ignored);
    return 0;
}
