// Whole-file reads and all-or-nothing writes.
#pragma once

#include <cstdio>
#include <string>

#include "image_handle.h"

namespace jzimgfmt {

bool ReadWholeFile(const char* path, Bytes& out);
// Writes the bytes to path; on any failure the file is removed again.
bool WriteWholeFile(const char* path, const Bytes& bytes);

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
