// Multi-page TIFF: each page becomes a directory written at once, so only the
// page being added is in memory.
#include "file_io.h"
#include "page_writer.h"
#include "tiff_io.h"

namespace jzimgfmt {
namespace {

// The compression a page gets, with the image it is written from: 1-bit
// stays 1-bit (JPEG cannot hold it, so G4 instead), and G4 needs 1-bit.
int FitCompression(JzImage image, const JzSaveOptions& options, ImagePtr& bilevel) {
    uint32_t type = InfoOf(image).type;
    int c = options.tiff_compression;
    if (c == 0) c = type == JZ_IMAGE_BW ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    if (c != COMPRESSION_NONE && c != COMPRESSION_CCITTFAX4 && c != COMPRESSION_LZW &&
        c != COMPRESSION_JPEG)
        return -1;
    if (type == JZ_IMAGE_BW && c == COMPRESSION_JPEG) return COMPRESSION_CCITTFAX4;
    if (type != JZ_IMAGE_BW && c == COMPRESSION_CCITTFAX4) {
        bilevel = CloneWholeImage(image, JZ_IMAGE_BW, JZ_ORIGIN_TOP);
        if (!bilevel) return -1;
    }
    return c;
}

class TiffPageWriter : public PageWriter {
  public:
    bool Open(const char* path) {
        if (!staged_.Create(path)) return false;
        tif_ = OpenTiffDescriptor(staged_.ReleaseFd(), path, "w");
        return tif_ != nullptr;
    }
    int Kind() const override { return JZ_FMT_TIF; }

    bool AddPage(JzImage image, const JzSaveOptions& options) override {
        if (!tif_ || !image || failed_) return false;
        ImagePtr bilevel;
        int compression = FitCompression(image, options, bilevel);
        if (compression < 0) return false;
        if (!WriteTiffPage(tif_.get(), bilevel ? bilevel.get() : image, compression,
                           options.tiff_jpeg_quality)) {
            // A half-written directory would corrupt the pages after it.
            failed_ = true;
            return false;
        }
        ++pages_;
        return true;
    }

    bool Finish() override {
        if (!tif_) return false;
        bool flushed = TIFFFlush(tif_.get()) == 1;
        tif_.reset();
        return flushed && pages_ > 0 && !failed_ && staged_.Publish();
    }

  private:
    // The handle closes before the staged file is removed.
    StagedFile staged_;
    TiffPtr tif_;
    int pages_ = 0;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<PageWriter> OpenTiffPageWriter(const char* path) {
    if (!path || !*path) return nullptr;
    auto writer = std::make_unique<TiffPageWriter>();
    if (!writer->Open(path)) return nullptr;
    return writer;
}

}  // namespace jzimgfmt
