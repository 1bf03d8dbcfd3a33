// An owned socket descriptor.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "jzutil/UniqueFd.h"

class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}

    int fd() const { return fd_.Get(); }
    bool valid() const { return fd_.Valid(); }
    // Wakes any thread blocked in recv/accept on this socket without closing
    // the descriptor, so the number cannot be reused while that thread runs.
    void Shutdown();
    void Close() { fd_.Reset(); }
    // Sends what the socket takes now without waiting, two pieces in one
    // system call (a frame header and its body leave together). Returns the
    // bytes taken (0 when the send buffer is full), -1 when the connection
    // broke. MSG_NOSIGNAL: a closed peer must never raise SIGPIPE.
    long SendNow(const void* a, size_t a_len, const void* b = nullptr, size_t b_len = 0);
    // Receives, never waiting; returns 0 at the peer's end, -1 on an error
    // and -2 when nothing is there yet.
    long ReceiveNow(void* buf, size_t len);
    // Small replies must not wait for delayed ACKs (Nagle).
    void SetNoDelay();

  private:
    jzutil::UniqueFd fd_;
};
