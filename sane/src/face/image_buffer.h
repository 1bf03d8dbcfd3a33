// The pixel store of one scanned page: a heap block while the page is small
// enough, otherwise a file of its own that is reached through mapped windows,
// so that a page larger than the address space can still be written and read.
//
// One thread uses a buffer at a time (the event thread while it is built, then
// the host); windows handed out stay valid until the next window, unmap or
// destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace jzsane::face {

class image_buffer {
  public:
    // Largest size kept in memory.
    static constexpr uint64_t kMemoryLimit = 0x63FFFFF;
    // Window length asked for when the caller names none.
    static constexpr uint64_t kDefaultWindow = uint64_t{1} << 30;

    // size bytes, zero-filled. In memory when not forced, size is at most
    // kMemoryLimit and nothing exists at path; otherwise the file at path is
    // created (replacing an old one). Size 0 maps the existing file at path
    // with its own size. Null when the store cannot be made.
    static std::unique_ptr<image_buffer> create(const std::string& path, uint64_t size,
                                                bool force_file);
    ~image_buffer();
    image_buffer(const image_buffer&) = delete;
    image_buffer& operator=(const image_buffer&) = delete;

    uint64_t size() const { return size_; }
    bool in_memory() const { return memory_ != nullptr; }
    const std::string& path() const { return path_; }
    // Whether destruction deletes the file (initially true).
    void set_delete_on_release(bool remove) { delete_on_release_ = remove; }

    // Pointer to the data at offset; length asks for that many bytes (0: the
    // default window) and returns how many are reachable through the pointer.
    // Null beyond the end or when no window can be mapped.
    uint8_t* window(uint64_t offset, uint64_t& length);
    // Whole-range copies, window by window; false when a window fails or the
    // range passes the end.
    bool write(uint64_t offset, const void* data, uint64_t length);
    bool read(uint64_t offset, void* out, uint64_t length);
    // Drops the current window of a file (the file stays open).
    void unmap();

  private:
    image_buffer() = default;
    bool map_window(uint64_t offset, uint64_t wanted);

    std::string path_;
    uint64_t size_ = 0;
    uint8_t* memory_ = nullptr;
    int fd_ = -1;
    uint64_t granularity_ = 4096;
    uint8_t* view_ = nullptr;
    uint64_t view_offset_ = 0;
    uint64_t view_length_ = 0;
    bool delete_on_release_ = true;
};

}  // namespace jzsane::face
