#include "files/OcrFiles.h"

#include "JzImgProc.h"

namespace ver_2 {

int WriteOcrFile(JzImage image, const std::string& path) {
    JzOCRMgr manager = nullptr;
    if (JzImgProc_CreateOCRMgr(&manager) != 0 || !manager) return -1;
    int rc = JzImgProc_ImageOCRToFile(manager, image, 0, path.c_str());
    JzImgProc_DestroyOCRMgr(manager);
    return rc == 0 ? 0 : -1;
}

}  // namespace ver_2
