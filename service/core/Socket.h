// An owned socket descriptor.
#pragma once

#include <cstddef>

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : fd_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release();
    // Wakes any thread blocked in recv/accept on this socket without closing
    // the descriptor, so the number cannot be reused while that thread runs.
    void Shutdown();
    void Close();
    // Sends everything (MSG_NOSIGNAL: a closed peer must never raise SIGPIPE).
    bool SendAll(const void* data, size_t len);

private:
    int fd_ = -1;
};
