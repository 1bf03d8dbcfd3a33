// The folder binding of ManagerV2: a folder that follows the current batch.
// The mirror itself (store/FolderMirror.h) decides which files it may touch.
#include <vector>

#include "v2/ManagerV2.h"

namespace ver_2 {

int ManagerV2::BindFolder(const std::string& folder, int width, int base, std::string* err) {
    *err = ErrorText();
    if (folder.empty() || width < 1 || width > store::kMaxMirrorWidth || base < 0 || !db_.IsOpen())
        return -1;
    std::string with_separator = folder + "/";
    std::vector<char> standard(with_separator.size() + 1);
    if (JzBase_StandardiseFileName(with_separator.c_str(), standard.data(), standard.size()) != 0)
        return -1;
    mirror_.Bind(standard.data(), width, base);
    RefillBoundFolder();
    err->clear();
    return 0;
}

int ManagerV2::StopBindFolder(std::string* err) {
    *err = ErrorText();
    if (!db_.IsOpen()) return -1;
    mirror_.Unbind();
    err->clear();
    return 0;
}

void ManagerV2::RefillBoundFolder() {
    mirror_.Clear();
    if (!db_.IsOpen()) return;
    store::ForEachImage(db_, current_batch_,
                        [&](int idx, const std::string& format, const uint8_t* data, size_t len) {
                            mirror_.Write(idx, format, data, len);
                        });
}

}  // namespace ver_2
