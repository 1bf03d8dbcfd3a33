// Reads one page from a started SANE device and assembles it into the image
// the contract delivers: grey (8 bits, or 1 bit with 1 black) or RGB with 8
// bits per sample. Three-pass colour (a red, a green and a blue frame, each
// started on its own) is interleaved into one RGB image; 16-bit samples keep
// their high byte; 1-bit colour becomes 0 or 255 per sample; a height SANE did
// not know in advance (hand-held scanners) is what was read.
#pragma once

#include <sane/sane.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "system_sane.h"

namespace sanebridge {

// Leaves new elements uninitialised: a page buffer is filled by the reads
// right after it grows, and clearing megabytes first would cost a pass.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelBuffer = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

struct Page {
    int format = 0;  // 0 grey, 1 RGB
    int depth = 8;
    int width = 0;
    int height = 0;
    int bytes_per_line = 0;
    PixelBuffer data;
};

// One scan's reader: its frame buffers and the page's serve page after page,
// so a batch allocates (and the system maps) its memory once.
class PageReader {
  public:
    PageReader(const SaneCalls& calls, SANE_Handle handle, const std::atomic<bool>& stop)
        : calls_(calls), handle_(handle), stop_(stop) {}

    // The first frame has been started. GOOD with the page, or the status
    // that ended it (CANCELLED once `stop` is set; EOF when a frame held no data).
    SANE_Status Read(Page& page);

    struct Frame {
        SANE_Parameters params{};
        PixelBuffer data;
    };

  private:
    SANE_Status ReadFrame(Frame& frame);

    const SaneCalls& calls_;
    const SANE_Handle handle_;
    const std::atomic<bool>& stop_;
    Frame frames_[3];
};

}  // namespace sanebridge
