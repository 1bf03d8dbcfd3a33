// An eventfd that wakes a thread waiting in poll: any thread signals, the
// waiting thread polls ReadFd() and drains it.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "jzutil/UniqueFd.h"

class WakeEvent {
  public:
    WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    bool valid() const { return fd_.Valid(); }
    int ReadFd() const { return fd_.Get(); }
    void Signal() {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(fd_.Get(), &one, sizeof one);
    }
    void Drain() {
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(fd_.Get(), &count, sizeof count);
    }

  private:
    jzutil::UniqueFd fd_;
};
