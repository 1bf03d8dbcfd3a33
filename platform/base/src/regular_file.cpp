/*
 * Opens a path read-only only when it names a regular file, and records the file's size at open
 * time. Moves hand the descriptor over and leave -1 behind, and the destructor closes whatever is
 * still held. Release gives the descriptor away so that nothing closes it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "JzBaseFiles.h"

namespace jzbase {

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) close(fd_);
}

int RegularFile::Open(const std::string& path, RegularFile* out) {
    struct stat st;
    // A path that is not a regular file at this moment is refused without being opened.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // O_NONBLOCK: should a pipe take the file's place after the check, the
    // open still returns at once, and fstat below refuses it.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // From here on, file owns fd, so each early return below closes it through the destructor.
    RegularFile file;
    file.fd_ = fd;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    int flags = fcntl(fd, F_GETFL);
    // Blocking mode is restored for later reads; O_NONBLOCK was needed only for the open.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
    file.size_ = static_cast<uint64_t>(st.st_size);
    *out = std::move(file);
    return 0;
}

int RegularFile::Release() { return std::exchange(fd_, -1); }

std::string RegularFile::ProcPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

ssize_t RegularFile::Read(void* buf, size_t n) {
    size_t got = 0;
    // Short reads are retried until n bytes arrive, and end of file stops early: with 10 bytes
    // left and n = 16, the result is 10.
    while (got < n) {
        ssize_t r = read(fd_, static_cast<char*>(buf) + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace jzbase
