/*
 * Wraps the recognition library: a new engine is owned by a unique_ptr whose deleter destroys it,
 * and each page is written through its own fresh engine.
 */
#include "files/OcrFiles.h"

namespace files {

OcrManagerPtr NewOcrManager() {
    JzOCRMgr manager = nullptr;
    if (JzImgProc_CreateOCRMgr(&manager) != 0) return nullptr;
    return OcrManagerPtr(manager);
}

int WriteOcrFile(JzImage image, const std::string& path) {
    OcrManagerPtr manager = NewOcrManager();
    if (!manager) return -1;
    return JzImgProc_ImageOCRToFile(manager.get(), image, 0, path.c_str()) == 0 ? 0 : -1;
}

}  // namespace files
