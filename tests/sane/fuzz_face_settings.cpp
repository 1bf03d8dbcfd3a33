// Settings text (a settings file or a host's import) -> the settings store,
// with two known titles so that decoded members are matched against them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "face/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jzsane::face::settings_store store;
    SANE_Option_Descriptor descriptor{};
    descriptor.title = "分辨率";
    descriptor.type = SANE_TYPE_INT;
    store.record_default(1, descriptor, {44, 1, 0, 0});
    descriptor.title = "A";
    descriptor.type = SANE_TYPE_STRING;
    descriptor.size = 8;
    store.record_default(2, descriptor, {'x', 0});
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (store.import_text(text, jzsane::face::option_access(nullptr)) == 0) store.export_text();
    return 0;
}
