// Documents written with text recognition (searchable PDF / OFD), and the
// owner of the recognition engine.
#pragma once

#include <memory>
#include <string>

#include "JzBaseImage.h"
#include "JzImgProc.h"

namespace files {

struct OcrManagerDeleter {
    void operator()(JzOCRMgr manager) const { JzImgProc_DestroyOCRMgr(manager); }
};
using OcrManagerPtr = std::unique_ptr<JzOCRMgrObj, OcrManagerDeleter>;

// A recognition engine, or null when none can be made.
OcrManagerPtr NewOcrManager();

// 0 when a document of the path's kind was written from the page.
int WriteOcrFile(JzImage image, const std::string& path);

}  // namespace files
