// Whole-file reads and all-or-nothing writes.
#pragma once

#include <cstdio>
#include <string>

#include "image_handle.h"

namespace jzimgfmt {

// A file's bytes, mapped rather than copied: inputs can be large documents
// and a decoder reads them once.
class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be opened or mapped; an empty file maps to
    // an empty view.
    bool Open(const char* path);
    ByteView View() const { return ByteView{static_cast<const uint8_t*>(data_), size_}; }

  private:
    void* data_ = nullptr;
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
