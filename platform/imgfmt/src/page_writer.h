// A multi-page document being written: one class per kind behind the
// JzImageWriter handle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image_handle.h"

namespace jzimgfmt {

// Text over a page, already checked: valid UTF-8, box inside the page.
struct PageText {
    std::string text;
    JzRect box;
};

class PageWriter {
  public:
    virtual ~PageWriter() = default;
    // The handle's kind: JZ_FMT_TIF, JZ_FMT_PDF or JZ_FMT_OFD.
    virtual int Kind() const = 0;
    // Writes one page to the file. After a failure the writer stays usable.
    virtual bool AddPage(JzImage image, const JzSaveOptions& options) = 0;
    // The same with an invisible text layer; only kinds that carry one
    // (OFD) accept it.
    virtual bool AddPageWithText(JzImage, const JzSaveOptions&, std::vector<PageText>) {
        return false;
    }
    // Completes the file; true when it holds at least one page. Otherwise
    // the file is removed.
    virtual bool Finish() = 0;
};

std::unique_ptr<PageWriter> OpenTiffPageWriter(const char* path);
std::unique_ptr<PageWriter> OpenPdfPageWriter(const char* path);
std::unique_ptr<PageWriter> OpenOfdPageWriter(const char* path);

// Page size of an image in the units a document wants (72 per inch for PDF,
// 25.4 for OFD's millimetres), from its resolution.
void PageSize(JzImage image, double units_per_inch, double& width, double& height);

}  // namespace jzimgfmt
