// Reading a file whose path comes from outside (a client names it): only
// regular files are opened. A named pipe would block the opener until a writer
// appears, and opening a device can act on the device, so anything else is
// refused before it is opened.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace jzbase {

class RegularFile {
  public:
    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    ~RegularFile();

    // Opens path (symbolic links followed) for reading when it names a
    // regular file; 0 or -1. Never blocks: pipes, devices, sockets and
    // folders give -1, also when one is swapped in between check and open.
    static int Open(const std::string& path, RegularFile* out);

    int fd() const { return fd_; }
    // The size when it was opened.
    uint64_t size() const { return size_; }
    // A path that names this open file ("/proc/self/fd/N") for libraries that
    // take a path, so they read the file that was checked.
    std::string ProcPath() const;
    // Fills buf unless the file ends first; the count read, or -1 on an error.
    ssize_t Read(void* buf, size_t n);
    // Hands the descriptor to the caller (for fdopen and the like).
    int Release();

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace jzbase
