// Sides taken from the image files of a folder, in file-name order, so a user
// can feed real scans through the virtual device. Leptonica reads them: one
// call covers PNG, JPEG, TIFF, BMP, PNM, GIF and WebP and reports each file's
// resolution, which gives the sheet its physical size.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "driver_log.h"
#include "page_source.h"
#include "pix_ptr.h"

namespace vscanner {
namespace {

// Used when a file states no resolution: a 2480-pixel-wide image then counts as 2480 × 25.4 / 300
// ≈ 210 mm wide.
constexpr int kAssumedDpi = 300;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// Reads any depth, converts it to 32-bit RGB and copies it into a cairo RGB24 surface. Gives null
// for an unreadable file or a failed surface; dpi comes from the horizontal resolution only and
// may already be set when a later step fails.
std::shared_ptr<cairo_surface_t> LoadSurface(const std::string& path, int& dpi) {
    PixPtr loaded(pixRead(path.c_str()));
    if (!loaded) return nullptr;
    dpi = pixGetXRes(loaded.get()) > 0 ? pixGetXRes(loaded.get()) : kAssumedDpi;
    PixPtr rgb(pixConvertTo32(loaded.get()));
    if (!rgb) return nullptr;
    int width = pixGetWidth(rgb.get()), height = pixGetHeight(rgb.get());
    std::shared_ptr<cairo_surface_t> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), SurfaceDeleter());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo needs a flush before its pixels are written directly and mark_dirty after.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    const l_uint32* source = pixGetData(rgb.get());
    int words = pixGetWpl(rgb.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        // Leptonica keeps red in the top byte of each 32-bit pixel, while cairo RGB24 wants it in
        // bits 16–23; shifting right by 8 puts red, green and blue in place. Rows are indexed
        // apart because the two strides can differ.
        for (int x = 0; x < width; ++x) row[x] = source[static_cast<size_t>(y) * words + x] >> 8;
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

class FolderSource : public PageSource {
  public:
    // Errors go into error instead of throwing, so a missing folder gives an empty list. Paths are
    // sorted as plain strings, bytewise, so "page10" comes before "page2".
    explicit FolderSource(const PageSourceConfig& config) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(config.folder_path, error))
            if (entry.is_regular_file(error)) files_.push_back(entry.path().string());
        std::sort(files_.begin(), files_.end());
        if (files_.empty()) Log(3, "page folder '%s' holds no files", config.folder_path.c_str());
    }

    // The side number is ignored: files are handed out round-robin, wrapping after the last.
    // Unreadable files are skipped, trying at most files_.size() of them, so an empty or all-bad
    // folder gives a page that draws nothing and keeps SidePage's default size.
    SidePage Side(int) override {
        SidePage page;
        for (size_t tries = 0; tries < files_.size(); ++tries) {
            const std::string& path = files_[next_++ % files_.size()];
            int dpi = kAssumedDpi;
            std::shared_ptr<cairo_surface_t> surface = LoadSurface(path, dpi);
            if (!surface) {
                Log(2, "page file '%s' is not a readable image", path.c_str());
                continue;
            }
            // 1654 pixels at 200 dpi give 1654 × 25.4 / 200 ≈ 210 mm.
            double width = cairo_image_surface_get_width(surface.get()) * 25.4 / dpi;
            double height = cairo_image_surface_get_height(surface.get()) * 25.4 / dpi;
            page.width_mm = width;
            page.height_mm = height;
            // The lambda owns a copy of the shared_ptr, so the image lives as long as the draw
            // function. Scaling by 25.4/dpi maps one image pixel to its size in millimetres, so
            // the image fills width_mm by height_mm; save and restore keep the scale off the
            // caller's context.
            page.draw = [surface, dpi](cairo_t* cr) {
                cairo_save(cr);
                cairo_scale(cr, 25.4 / dpi, 25.4 / dpi);
                cairo_set_source_surface(cr, surface.get(), 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                cairo_paint(cr);
                cairo_restore(cr);
            };
            return page;
        }
        page.draw = [](cairo_t*) {};
        return page;
    }

  private:
    std::vector<std::string> files_;
    size_t next_ = 0;
};

}  // namespace

// The folder is listed only here, so files added later are not seen by this source.
std::unique_ptr<PageSource> MakeFolderSource(const PageSourceConfig& config) {
    return std::make_unique<FolderSource>(config);
}

}  // namespace vscanner
