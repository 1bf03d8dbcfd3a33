/*
 * Holds one finished page for the host. The constructor copies the rows of a driver image event
 * into an image_buffer, with a bitmap header in front and a row order set by the header mode. For
 * compression 5 without a header it swaps that store for the driver's G4 conversion. After
 * construction the object is only read: data_window and copy_data address the store by a 64-bit
 * offset split into two 32-bit halves, and the parameters describe whatever was last stored.
 */
#include "scanned_img.h"

#include <scanner.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace jzsane::face {
namespace {

// Example: low 0x10 and high 1 give the offset 0x100000010.
uint64_t join_offset(uint32_t low, uint32_t high) { return (uint64_t{high} << 32) | low; }

// Header and rows of a page in a new store; null when any part fails.
std::unique_ptr<image_buffer> store_page(const sane_image& page, const std::string& path,
                                         int resolution, int32_t format_word, int32_t mode,
                                         bool force_file) {
    const SANE_Parameters& params = page.header;
    // Negative counts from the driver give no store rather than a size computed from them.
    if (params.lines < 0 || params.bytes_per_line < 0) return nullptr;
    const std::vector<uint8_t> header = bitmap_header(params, resolution, format_word, mode);
    const uint64_t stride = stored_stride(params, format_word, mode);
    const auto lines = static_cast<uint64_t>(params.lines);
    // Example: 3 lines at a stride of 8 with a 10-byte header make a 34-byte store.
    const uint64_t size = stride * lines + header.size();
    if (size == 0) return nullptr;
    auto buffer = image_buffer::create(path, size, force_file);
    if (!buffer || !buffer->write(0, header.data(), header.size())) return nullptr;

    const auto row_bytes = static_cast<size_t>(params.bytes_per_line);
    const bool bitmap = stored_as_bitmap(format_word, mode);
    std::vector<uint8_t> row(row_bytes);
    for (uint64_t i = 0; i < lines; ++i) {
        std::memcpy(row.data(), page.data + i * row_bytes, row_bytes);
        if (bitmap) to_bitmap_row(row.data(), row_bytes, params);
        // Bitmaps are stored bottom-up; the padding stays as created (zero).
        const uint64_t at =
            mode == kHeaderNone ? header.size() + i * stride : size - (i + 1) * stride;
        // Continuing the example, bottom-up row 0 lands at 26 and row 2 at 10, just after the
        // header; with kHeaderNone row 0 is at 10 and row 2 at 26.
        if (!buffer->write(at, row.data(), row_bytes)) return nullptr;
    }
    buffer->unmap();
    return buffer;
}

}  // namespace

scanned_img::scanned_img(const sane_image& page, SANE_Handle handle, const page_layout& layout,
                         const std::string& path)
    : params_(page.header), handle_(handle), layout_(layout), path_(path) {
    // Stride and header length are set even when there is no data, so width and stride still
    // answer for an empty page.
    stride_ = stored_stride(params_, layout_.format.format, layout_.header_mode);
    header_length_ =
        bitmap_header(params_, layout_.resolution, layout_.format.format, layout_.header_mode)
            .size();
    // An event without data leaves buffer_ null, which data_size reports as 0 and the scanner then
    // drops.
    if (!page.data) return;
    buffer_ = store_page(page, path_, layout_.resolution, layout_.format.format,
                         layout_.header_mode, false);
    // The conversion runs only when the plain store succeeded; if it fails, that uncompressed
    // store remains the page.
    if (buffer_ && layout_.format.format == kFormatBitmap && layout_.format.compression == 5 &&
        layout_.header_mode == kHeaderNone) {
        convert_to_g4(page);
    }
}

// The driver renders the page as a G4-compressed 1-bit image; it reads a
// whole bitmap file, which is made next to the page for the call only.
void scanned_img::convert_to_g4(const sane_image& page) {
    const std::string source_path = path_ + ".tmp";
    const auto source =
        store_page(page, source_path, layout_.resolution, kFormatBitmap, kHeaderFile, true);
    if (!source) return;
    jz_scanner_convert_request request{};
    request.src_format = kFormatBitmap;
    request.src_compression = 0;
    request.src_is_file = 1;
    request.path = source_path.c_str();
    request.path_length = static_cast<uint32_t>(source_path.size());
    request.dst_format = kFormatBitmap;
    request.dst_compression = 5;
    // A failed call or a null result returns early and leaves the uncompressed store in place.
    if (sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_CONVERT_IMAGE, &request, nullptr) !=
            SANE_STATUS_GOOD ||
        !request.result) {
        return;
    }
    unsigned int length = request.result_length;
    // The uncompressed store is dropped before the compressed one is created at the same path.
    buffer_.reset();
    buffer_ = image_buffer::create(path_, length, false);
    // A failed write leaves no store, so the page then reports size 0.
    if (buffer_ && !buffer_->write(0, request.result, length)) buffer_.reset();
    if (buffer_) buffer_->unmap();
    // The driver's result is released through the driver only after it has been copied, whether or
    // not the copy succeeded.
    sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_FREE_CONVERTED, request.result, &length);
    // The page now describes 1-bit grey rows with no header: 1700 pixels give (1700 + 7) / 8 = 213
    // bytes per line.
    params_.format = SANE_FRAME_GRAY;
    params_.depth = 1;
    params_.bytes_per_line = (params_.pixels_per_line + 7) / 8;
    stride_ = static_cast<uint32_t>(params_.bytes_per_line);
    header_length_ = 0;
}

uint8_t* scanned_img::data_window(uint32_t offset_low, uint32_t offset_high, uint32_t* length) {
    if (!buffer_ || !length) return nullptr;
    uint64_t reach = *length;
    uint8_t* at = buffer_->window(join_offset(offset_low, offset_high), reach);
    *length = static_cast<uint32_t>(std::min<uint64_t>(reach, UINT32_MAX));
    return at;
}

int scanned_img::copy_data(void* destination, uint32_t* length, uint32_t offset_low,
                           uint32_t offset_high) {
    if (!length) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    if (!buffer_) return JZ_SCANNER_ERR_NO_DATA;
    const uint64_t offset = join_offset(offset_low, offset_high);
    // An offset at or past the end leaves nothing to copy instead of wrapping around.
    const uint64_t left = offset < buffer_->size() ? buffer_->size() - offset : 0;
    const auto copied = static_cast<uint32_t>(std::min<uint64_t>(*length, left));
    if (copied > 0 && !buffer_->read(offset, destination, copied)) return JZ_SCANNER_ERR_IO;
    // A short copy reports the bytes copied and OUT_OF_RANGE: a 100-byte store read at 90 for 20
    // bytes gives 10. A request of 0 bytes returns OK.
    if (copied < *length) {
        *length = copied;
        return JZ_SCANNER_ERR_OUT_OF_RANGE;
    }
    return JZ_SCANNER_OK;
}

const char* scanned_img::file_path() {
    // Stores kept in memory have no file, so the host gets an empty string.
    return buffer_ && !buffer_->in_memory() ? buffer_->path().c_str() : "";
}

void scanned_img::keep_file(bool keep) {
    // keep_file(true) turns off deletion of the file when the store is released.
    if (buffer_) buffer_->set_delete_on_release(!keep);
}

void scanned_img::parameters(scan_img_params* out) {
    if (!out) return;
    *out = {params_.format, params_.last_frame, params_.bytes_per_line, params_.pixels_per_line,
            params_.lines};
}

}  // namespace jzsane::face
