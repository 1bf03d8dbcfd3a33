/*
 * Reads a started SANE device's frames into growing byte buffers and converts them into a Page.
 * Read drives the work: ReadFrame gets the parameters while holding the gate, then reads outside
 * it until EOF, cancellation or an error. A grey or RGB frame goes to FromSingleFrame, while red,
 * green and blue frames are collected by format and interleaved by FromPlanes. The frames_ buffers
 * live across pages, and the swap in FromSingleFrame hands the page's previous buffer back to the
 * frame for the next read.
 */
#include "page_reader.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace sanebridge {
namespace {

// A frame of unknown height grows by this step, and no single read asks for more than this.
constexpr SANE_Int kReadChunk = 1 << 20;

using Frame = PageReader::Frame;

int Lines(const Frame& frame) {
    return static_cast<int>(frame.data.size() / static_cast<size_t>(frame.params.bytes_per_line));
}

// One sample of a row as 8 bits.
uint8_t Sample(const uint8_t* row, int depth, int i) {
    // 16-bit samples are copied out because rows need not be 2-byte aligned, and they keep their
    // high byte: 0xABCD gives 0xAB.
    if (depth == 16) {
        uint16_t wide;
        std::memcpy(&wide, row + 2 * i, sizeof wide);
        return static_cast<uint8_t>(wide >> 8);
    }
    // Bits run most significant first, so sample 9 is bit 6 of byte 1. A set bit becomes 255.
    if (depth == 1) return (row[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
    return row[i];
}

void FromSingleFrame(Frame& frame, Page& page) {
    const SANE_Parameters& p = frame.params;
    page.format = p.format == SANE_FRAME_RGB ? 1 : 0;
    page.width = p.pixels_per_line;
    page.height = Lines(frame);
    // 8-bit data and 1-bit grey are already in the contract's form, so the buffer is swapped in
    // without a copy.
    if (p.depth == 8 || (p.depth == 1 && page.format == 0)) {
        page.depth = p.depth;
        page.bytes_per_line = p.bytes_per_line;
        std::swap(page.data, frame.data);
        return;
    }
    const int channels = page.format ? 3 : 1;
    page.depth = 8;
    page.bytes_per_line = page.width * channels;
    page.data.resize(static_cast<size_t>(page.bytes_per_line) * page.height);
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* row = frame.data.data() + static_cast<size_t>(y) * p.bytes_per_line;
        uint8_t* out = page.data.data() + static_cast<size_t>(y) * page.bytes_per_line;
        for (int i = 0; i < page.bytes_per_line; ++i) out[i] = Sample(row, p.depth, i);
    }
}

void FromPlanes(const Frame* planes[3], Page& page) {
    const SANE_Parameters& p = planes[0]->params;
    page.format = 1;
    page.depth = 8;
    page.width = p.pixels_per_line;
    // If one plane is cut short, the height is limited to the shortest of the three.
    page.height = std::min({Lines(*planes[0]), Lines(*planes[1]), Lines(*planes[2])});
    page.bytes_per_line = page.width * 3;
    page.data.resize(static_cast<size_t>(page.bytes_per_line) * page.height);
    for (int c = 0; c < 3; ++c) {
        const SANE_Parameters& cp = planes[c]->params;
        for (int y = 0; y < page.height; ++y) {
            const uint8_t* row =
                planes[c]->data.data() + static_cast<size_t>(y) * cp.bytes_per_line;
            uint8_t* out = page.data.data() + static_cast<size_t>(y) * page.bytes_per_line + c;
            // Each plane writes every third byte, starting at offset c, so R, G and B end up
            // interleaved per pixel.
            for (int x = 0; x < page.width; ++x) out[3 * x] = Sample(row, cp.depth, x);
        }
    }
}

}  // namespace

SANE_Status PageReader::ReadFrame(Frame& frame) {
    {
        SaneGate gate(calls_);
        SANE_Status status = calls_.get_parameters(handle_, &frame.params);
        if (status != SANE_STATUS_GOOD) return status;
    }
    const SANE_Parameters& p = frame.params;
    if (p.bytes_per_line <= 0) return SANE_STATUS_INVAL;
    // When the height is known, the buffer is sized exactly: 100 lines of 2550 bytes gives 255000.
    // Otherwise it starts at one chunk.
    frame.data.resize(p.lines > 0 ? static_cast<size_t>(p.lines) * p.bytes_per_line : kReadChunk);
    size_t used = 0;
    for (;;) {
        if (stop_) return SANE_STATUS_CANCELLED;
        if (used == frame.data.size()) frame.data.resize(used + kReadChunk);
        const SANE_Int want =
            static_cast<SANE_Int>(std::min<size_t>(kReadChunk, frame.data.size() - used));
        SANE_Int got = 0;
        SANE_Status status = calls_.read(handle_, frame.data.data() + used, want, &got);
        used += static_cast<size_t>(std::max<SANE_Int>(got, 0));
        if (status == SANE_STATUS_EOF) break;
        if (status != SANE_STATUS_GOOD) return status;
    }
    // Whole lines only: a backend may end with a short one.
    used -= used % static_cast<size_t>(p.bytes_per_line);
    frame.data.resize(used);
    return used ? SANE_STATUS_GOOD : SANE_STATUS_EOF;
}

SANE_Status PageReader::Read(Page& page) {
    const Frame* planes[3] = {};
    for (int n = 0;; ++n) {
        // Each pass has its own buffer, so a plane already read is not overwritten by the next
        // one.
        Frame& frame = frames_[std::min(n, 2)];
        frame.params = SANE_Parameters{};
        SANE_Status status = ReadFrame(frame);
        if (status != SANE_STATUS_GOOD) return status;
        const SANE_Frame format = frame.params.format;
        if (format == SANE_FRAME_GRAY || format == SANE_FRAME_RGB) {
            FromSingleFrame(frame, page);
            return SANE_STATUS_GOOD;
        }
        if (format < SANE_FRAME_RED || format > SANE_FRAME_BLUE) return SANE_STATUS_UNSUPPORTED;
        planes[format - SANE_FRAME_RED] = &frame;
        // Two frames of the same colour leave one plane slot empty, and that ends as IO_ERROR
        // below.
        if (frame.params.last_frame || n == 2) break;
        if (stop_) return SANE_STATUS_CANCELLED;
        // Only the start of the next pass holds the gate here. ReadFrame takes the gate again
        // itself.
        SaneGate gate(calls_);
        status = calls_.start(handle_);
        if (status != SANE_STATUS_GOOD) return status;
    }
    if (!planes[0] || !planes[1] || !planes[2]) return SANE_STATUS_IO_ERROR;
    FromPlanes(planes, page);
    return SANE_STATUS_GOOD;
}

}  // namespace sanebridge
