/*
 * Creates a page store in one of three ways: a zeroed heap block, a new file sized by one zero
 * byte written at its last offset, or an existing file taken at its own size. A file store is
 * reached through one mapped window at a time, remapped when an offset falls outside it, so write
 * and read loop window by window. The destructor frees the block, drops the window, closes the
 * file and deletes it unless delete_on_release_ was cleared.
 */
#include "image_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace jzsane::face {

std::unique_ptr<image_buffer> image_buffer::create(const std::string& path, uint64_t size,
                                                   bool force_file) {
    std::unique_ptr<image_buffer> buffer(new image_buffer);
    buffer->path_ = path;
    buffer->size_ = size;
    const long page = sysconf(_SC_PAGESIZE);
    // Windows start on page boundaries because mmap offsets must; if sysconf fails, 4096 is kept.
    if (page > 0) buffer->granularity_ = static_cast<uint64_t>(page);

    struct stat existing {};
    const bool file_exists = stat(path.c_str(), &existing) == 0;
    // A file already at path forces the file route even for a small size, and size 0 never uses
    // memory.
    if (!force_file && size != 0 && size <= kMemoryLimit && !file_exists) {
        // calloc: large blocks come as fresh zero pages, so the row padding is
        // zero without touching every byte.
        buffer->memory_ = static_cast<uint8_t*>(std::calloc(1, size));
        if (!buffer->memory_) return nullptr;
        return buffer;
    }

    if (size == 0) {
        buffer->fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (buffer->fd_ < 0) return nullptr;
        struct stat own {};
        if (fstat(buffer->fd_, &own) != 0 || own.st_size <= 0) {
            // For an empty or unreadable existing file, the destructor closes it without unlinking
            // it.
            buffer->delete_on_release_ = false;  // not ours to remove
            return nullptr;
        }
        buffer->size_ = static_cast<uint64_t>(own.st_size);
        return buffer;
    }
    buffer->fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (buffer->fd_ < 0) return nullptr;
    const uint8_t zero = 0;
    // Writing one byte at size-1 stretches the file to size bytes that read back as zeros; size 10
    // writes at offset 9.
    if (pwrite(buffer->fd_, &zero, 1, static_cast<off_t>(size - 1)) != 1) {
        // The destructor removes the file we just created.
        return nullptr;
    }
    return buffer;
}

image_buffer::~image_buffer() {
    // free of a null pointer does nothing, so both kinds of store run the same teardown.
    std::free(memory_);
    unmap();
    if (fd_ >= 0) {
        close(fd_);
        if (delete_on_release_) unlink(path_.c_str());
    }
}

void image_buffer::unmap() {
    if (view_) munmap(view_, view_length_);
    view_ = nullptr;
    view_length_ = 0;
}

bool image_buffer::map_window(uint64_t offset, uint64_t wanted) {
    unmap();
    // With a granularity of 4096, offset 10000 and wanted 500, the mapping starts at 8192 with
    // length min(size_-8192, 2308).
    const uint64_t start = offset - offset % granularity_;
    uint64_t length = std::min(size_ - start, offset - start + wanted);
    for (;;) {
        void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                          static_cast<off_t>(start));
        if (view != MAP_FAILED) {
            view_ = static_cast<uint8_t*>(view);
            view_offset_ = start;
            view_length_ = length;
            return true;
        }
        // Address space may be short for one large view: retry with smaller
        // whole-granularity views until one fits.
        if (length <= granularity_) return false;
        // Rounds down to whole granules and halves, never below one granule: 10000 bytes becomes
        // 4096, and if that fails the next pass returns false.
        length = std::max(granularity_, (length - length % granularity_) / 2);
    }
}

uint8_t* image_buffer::window(uint64_t offset, uint64_t& length) {
    if (offset >= size_) {
        length = 0;
        return nullptr;
    }
    // A length of 0 asks for kDefaultWindow; the request is then clipped at the end of the store.
    const uint64_t wanted = std::min(length == 0 ? kDefaultWindow : length, size_ - offset);
    if (memory_) {
        length = wanted;
        return memory_ + offset;
    }
    // A view that covers offset is reused even if it ends before offset+wanted; the caller then
    // gets a shorter length and loops.
    const bool covered = view_ && offset >= view_offset_ && offset < view_offset_ + view_length_;
    if (!covered && !map_window(offset, wanted)) {
        length = 0;
        return nullptr;
    }
    length = std::min(wanted, view_offset_ + view_length_ - offset);
    return view_ + (offset - view_offset_);
}

bool image_buffer::write(uint64_t offset, const void* data, uint64_t length) {
    // Compares length with the space left rather than offset+length with size_, so the sum cannot
    // overflow.
    if (offset > size_ || length > size_ - offset) return false;
    const auto* from = static_cast<const uint8_t*>(data);
    while (length > 0) {
        uint64_t got = length;
        uint8_t* to = window(offset, got);
        if (!to) return false;
        std::memcpy(to, from, got);
        from += got;
        offset += got;
        length -= got;
    }
    return true;
}

bool image_buffer::read(uint64_t offset, void* out, uint64_t length) {
    if (offset > size_ || length > size_ - offset) return false;
    auto* to = static_cast<uint8_t*>(out);
    while (length > 0) {
        uint64_t got = length;
        const uint8_t* from = window(offset, got);
        // Each window can replace the previous mapping, so pointers taken from earlier windows
        // become invalid.
        if (!from) return false;
        std::memcpy(to, from, got);
        to += got;
        offset += got;
        length -= got;
    }
    return true;
}

}  // namespace jzsane::face
