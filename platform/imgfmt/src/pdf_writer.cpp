// A streaming PDF writer for image pages. Each page (image XObject, content
// stream, page object) is written as it comes; the page tree, the cross
// reference table and the trailer follow at the end. Object 1 is the catalog
// and object 2 the page tree, written last but numbered first so that pages
// can name their parent.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs.h"
#include "file_io.h"
#include "page_writer.h"
#include "tiff_io.h"

namespace jzimgfmt {
namespace {

constexpr int kCatalog = 1;
constexpr int kPageTree = 2;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

class PdfPageWriter : public PageWriter {
  public:
    bool Open(const char* path) {
        // The binary comment line tells transfer tools the file is binary.
        return file_.Open(path) && file_.Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") &&
               BeginObject(kCatalog) &&
               file_.Write(Format("<< /Type /Catalog /Pages %d 0 R >>\nendobj\n", kPageTree));
    }
    int Kind() const override { return JZ_FMT_PDF; }

    bool AddPage(JzImage image, const JzSaveOptions& options) override {
        if (!image || failed_) return false;
        JzImageInfo info = InfoOf(image);
        Bytes g4;
        JpegBytes jpeg;
        ByteView coded;
        std::string filter;
        if (info.type == JZ_IMAGE_BW) {
            if (!EncodeG4(image, g4)) return false;
            coded = ByteView{g4.data(), g4.size()};
            filter = Format(
                "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                "/DecodeParms << /K -1 /Columns %u /Rows %u >>",
                info.width, info.height);
        } else {
            if (!EncodeJpeg(image, options.jpeg_quality, jpeg)) return false;
            coded = jpeg.View();
            filter = Format("/ColorSpace /%s /BitsPerComponent 8 /Filter /DCTDecode",
                            info.type == JZ_IMAGE_RGB ? "DeviceRGB" : "DeviceGray");
        }
        double w = 0, h = 0;
        PageSize(image, 72.0, w, h);
        int first = NextObject();
        std::string content = Format("q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q\n", w, h);
        bool ok = BeginObject(first) &&
                  file_.Write(Format("<< /Type /XObject /Subtype /Image /Width %u /Height %u %s "
                                     "/Length %zu >>\nstream\n",
                                     info.width, info.height, filter.c_str(), coded.size)) &&
                  file_.Write(coded.data, coded.size) && file_.Write("\nendstream\nendobj\n") &&
                  BeginObject(first + 1) &&
                  file_.Write(Format("<< /Length %zu >>\nstream\n", content.size())) &&
                  file_.Write(content) && file_.Write("endstream\nendobj\n") &&
                  BeginObject(first + 2) &&
                  file_.Write(Format("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %.4f %.4f] "
                                     "/Resources << /XObject << /Im0 %d 0 R >> >> "
                                     "/Contents %d 0 R >>\nendobj\n",
                                     kPageTree, w, h, first, first + 1));
        if (!ok) {
            // Objects already on disk cannot be taken back.
            failed_ = true;
            return false;
        }
        pages_.push_back(first + 2);
        return true;
    }

    bool Finish() override {
        if (failed_ || pages_.empty()) return false;
        std::string kids;
        for (int page : pages_) kids += Format("%d 0 R ", page);
        bool ok = BeginObject(kPageTree) && file_.Write(Format("<< /Type /Pages /Kids [ ")) &&
                  file_.Write(kids) &&
                  file_.Write(Format("] /Count %zu >>\nendobj\n", pages_.size()));
        uint64_t xref = file_.Offset();
        ok = ok && file_.Write(Format("xref\n0 %zu\n0000000000 65535 f \n", offsets_.size() + 1));
        for (uint64_t offset : offsets_)
            ok = ok && file_.Write(Format("%010" PRIu64 " 00000 n \n", offset));
        ok = ok && file_.Write(Format("trailer\n<< /Size %zu /Root %d 0 R >>\nstartxref\n%" PRIu64
                                      "\n%%%%EOF\n",
                                      offsets_.size() + 1, kCatalog, xref));
        return ok && file_.Commit();
    }

  private:
    int NextObject() const { return static_cast<int>(offsets_.size()) + 1; }

    // Objects are numbered in the order their offsets are recorded, except
    // the page tree, whose slot is reserved up front.
    bool BeginObject(int number) {
        if (offsets_.size() < static_cast<size_t>(number)) offsets_.resize(number, 0);
        offsets_[number - 1] = file_.Offset();
        if (number == kCatalog && offsets_.size() < kPageTree) offsets_.resize(kPageTree, 0);
        return file_.Write(Format("%d 0 obj\n", number));
    }

    OutputFile file_;
    std::vector<uint64_t> offsets_;  // index = object number - 1
    std::vector<int> pages_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<PageWriter> OpenPdfPageWriter(const char* path) {
    auto writer = std::make_unique<PdfPageWriter>();
    if (!writer->Open(path)) return nullptr;
    return writer;
}

}  // namespace jzimgfmt
