// What a connection posted to the service thread that is not handled yet.
// Reading pauses while it is full, so a peer that sends faster than the
// service works is held back by TCP instead of piling up memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class InputBacklog {
  public:
    InputBacklog(int max_messages, uint64_t max_bytes)
        : max_messages_(max_messages), max_bytes_(max_bytes) {}

    // Connection thread.
    bool Full() const { return messages_ >= max_messages_ || bytes_ >= max_bytes_; }
    bool Pending() const { return messages_ > 0; }
    void Added(size_t len) {
        messages_ += 1;
        bytes_ += len;
    }
    // Either thread: the message was handled, dropped or never posted.
    void Done(size_t len) {
        messages_ -= 1;
        bytes_ -= len;
    }

  private:
    const int max_messages_;
    const uint64_t max_bytes_;
    std::atomic<int> messages_{0};
    std::atomic<uint64_t> bytes_{0};
};
