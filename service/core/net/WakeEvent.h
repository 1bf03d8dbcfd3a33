// An owned eventfd that wakes a thread waiting in poll: any thread signals,
// the waiting thread polls ReadFd() and drains it.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

class WakeEvent {
  public:
    WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeEvent() {
        if (fd_ >= 0) close(fd_);
    }
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool valid() const { return fd_ >= 0; }
    int ReadFd() const { return fd_; }
    void Signal() {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
    }
    void Drain() {
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(fd_, &count, sizeof count);
    }

  private:
    int fd_;
};
