/*
 * Moves, releases, shuts down and closes the one descriptor a Socket owns, and sends a buffer to
 * completion.
 */
#include "Socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this check a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

int Socket::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void Socket::Shutdown() {
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

void Socket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool Socket::SendAll(const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = send(fd_, p, len, MSG_NOSIGNAL);
        // A signal interruption is retried; a partial send advances, and 0 or any other error
        // gives false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}
