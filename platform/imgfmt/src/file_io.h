// Whole-file reads and all-or-nothing writes.
#pragma once

#include <cstdio>
#include <string>

#include "image_handle.h"

namespace jzimgfmt {

// A regular file's bytes, copied into memory. Not mapped: another process
// may cut the file short while it is decoded, and a mapped page past the new
// end kills the reader with SIGBUS. A file cut short during the read gives
// the bytes it still had, which the decoders refuse as damaged.
class InputFile {
  public:
    // False when the path is not a regular file or cannot be read; an empty
    // file gives an empty view.
    bool Open(const char* path);
    ByteView View() const { return ByteView{data_.get(), size_}; }

  private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};
// Writes the bytes to path; on any failure the file is removed again.
bool WriteWholeFile(const char* path, ByteView bytes);

// A file being written that is removed unless Commit() succeeds: a failed
// save or an abandoned writer leaves no partial file behind.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const char* path);
    bool Write(const void* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    uint64_t Offset() const { return offset_; }
    // Flushes and closes; true when every byte reached the file.
    bool Commit();
    const std::string& Path() const { return path_; }

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t offset_ = 0;
    bool failed_ = false;
};

// Lower-case extension of the last path component, without the dot.
std::string ExtensionOf(const char* path);

}  // namespace jzimgfmt
