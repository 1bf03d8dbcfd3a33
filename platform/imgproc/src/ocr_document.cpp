// Searchable documents: the page image with the recognised text laid
// invisibly over it. PDFs come from Tesseract's own renderer (image plus a
// text layer in its glyphless font); OFDs from our OFD writer, given each
// recognised word and its box.
#include <strings.h>
#include <tesseract/ocrclass.h>
#include <tesseract/renderer.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "JzImgFmt.h"
#include "ocr_manager.h"

namespace jzimgproc {
namespace {

enum class Kind { kNone, kPdf, kOfd };

Kind KindOf(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return Kind::kNone;
    const char* ext = path.c_str() + dot + 1;
    if (strcasecmp(ext, "pdf") == 0) return Kind::kPdf;
    if (strcasecmp(ext, "ofd") == 0) return Kind::kOfd;
    return Kind::kNone;
}

// Tesseract's renderer names its file after a base and adds ".pdf"; the base
// is a fresh name beside the target, and the finished file is moved over.
bool WritePdf(tesseract::TessBaseAPI* api, const std::string& data_path, const std::string& path) {
    std::string base = path + ".ocrXXXXXX";
    int fd = ::mkstemp(base.data());
    if (fd < 0) return false;
    ::close(fd);
    std::string made = base + ".pdf";
    bool ok = false;
    {
        tesseract::TessPDFRenderer renderer(base.c_str(), data_path.c_str());
        ok = renderer.happy() && renderer.BeginDocument("") && renderer.AddImage(api) &&
             renderer.EndDocument() && renderer.happy();
    }
    ::unlink(base.c_str());
    ok = ok && std::rename(made.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(made.c_str());
    return ok;
}

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};

bool WriteOfd(tesseract::TessBaseAPI* api, JzImage image, const std::string& path) {
    std::vector<std::unique_ptr<char[], TextDeleter>> words;
    std::vector<JzPageText> texts;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
        do {
            std::unique_ptr<char[], TextDeleter> word(it->GetUTF8Text(tesseract::RIL_WORD));
            JzRect box{};
            if (!word ||
                !it->BoundingBox(tesseract::RIL_WORD, &box.left, &box.top, &box.right, &box.bottom))
                continue;
            texts.push_back(JzPageText{word.get(), box});
            words.push_back(std::move(word));
        } while (it->Next(tesseract::RIL_WORD));
    }
    JzImageWriter writer = nullptr;
    if (JzImgFmt_OpenOfdImageWriter(path.c_str(), &writer) != 0) return false;
    bool added = JzImgFmt_SaveImageWithTextToOfdImageWriter(writer, image, nullptr, texts.data(),
                                                            texts.size()) == 0;
    // Closing a writer that holds no page removes its file.
    return JzImgFmt_CloseOfdImageWriter(writer) == 0 && added;
}

}  // namespace
}  // namespace jzimgproc

using namespace jzimgproc;

extern "C" int JzImgProc_ImageOCRToFile(JzOCRMgr manager, JzImage image, int, const char* path) {
    if (!manager || !path || !*path) return -1;
    try {
        std::string target = path;
        Kind kind = KindOf(target);
        if (kind == Kind::kNone) return -1;
        PixPtr pix = OcrInput(image);
        if (!pix) return -1;
        std::lock_guard<std::mutex> hold(manager->lock);
        tesseract::TessBaseAPI* api = manager->Text();
        if (!api) return -1;
        SetPage(api, pix.get(), tesseract::PSM_AUTO);
        // The PDF renderer embeds the input image, which Tesseract takes over.
        api->SetInputImage(pixClone(pix.get()));
        tesseract::ETEXT_DESC monitor;
        monitor.set_deadline_msecs(kOcrDeadlineMs);
        bool ok = api->Recognize(&monitor) == 0 &&
                  (kind == Kind::kPdf ? WritePdf(api, manager->data_path, target)
                                      : WriteOfd(api, image, target));
        api->Clear();
        return ok ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
