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
    // file gives an empty view. head_check, when given, sees the first bytes
    // (up to kHeadBytes) before the rest is read, and false ends the open
    // there: a large file of another kind is never read whole.
    static constexpr size_t kHeadBytes = 1024;
    bool Open(const char* path, bool (*head_check)(ByteView head) = nullptr);
    ByteView View() const { return ByteView{data_.get(), size_}; }

  private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};
// A new file written under a temporary name in the folder of its final path
// and renamed to that path once complete, so that a crash or a failed write
// never leaves a partial file under the final name. The temporary name is
// created exclusively and never through a symbolic link; the rename replaces
// whatever the final path named (a link itself, not its target). Unless
// Publish() succeeds the temporary file is removed again.
class StagedFile {
  public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool Create(const char* path);
    // The open descriptor; whoever takes it closes it (a FILE, libtiff).
    int ReleaseFd();
    const std::string& TempPath() const { return temp_; }
    bool Publish();

  private:
    std::string final_;
    std::string temp_;
    int fd_ = -1;
};

// Writes the bytes to path as a StagedFile: all or nothing.
bool WriteWholeFile(const char* path, ByteView bytes);

// A buffered StagedFile: written in pieces, published by Commit().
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
    // Flushes, closes and renames into place; true when every byte reached
    // the file.
    bool Commit();

  private:
    StagedFile staged_;
    std::FILE* file_ = nullptr;
    uint64_t offset_ = 0;
    bool failed_ = false;
};

// Lower-case extension of the last path component, without the dot.
std::string ExtensionOf(const char* path);

}  // namespace jzimgfmt
