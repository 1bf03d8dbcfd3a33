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
    // Sends two pieces with one system call where possible, so a frame header
    // and its body leave together instead of waiting on each other's ACK.
    bool SendAll2(const void* a, size_t a_len, const void* b, size_t b_len);
    // Small replies must not wait for delayed ACKs (Nagle).
    void SetNoDelay();

  private:
    int fd_ = -1;
};
