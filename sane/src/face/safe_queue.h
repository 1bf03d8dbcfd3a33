// The FIFO queues between the driver's event threads (push) and the host's
// thread (pop), each behind its own lock.
#pragma once

#include <mutex>
#include <vector>

#include "jzsane_face.h"

namespace jzsane::face {

template <typename T>
class safe_queue {
  public:
    void push(T item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
    }
    // The first item, or T{} (0, null) when empty.
    T pop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) return T{};
        T first = items_.front();
        items_.erase(items_.begin());
        return first;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    // Calls look(first) under the lock; false when empty.
    template <typename Look>
    bool peek(Look look) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) return false;
        look(items_.front());
        return true;
    }

  protected:
    mutable std::mutex mutex_;
    std::vector<T> items_;
};

// Queued pages belong to the queue until popped; the rest go with it.
class safe_img_queue : public safe_queue<IScanImg*> {
  public:
    safe_img_queue() = default;
    safe_img_queue(const safe_img_queue&) = delete;
    safe_img_queue& operator=(const safe_img_queue&) = delete;
    ~safe_img_queue() {
        for (IScanImg* img : items_) img->release();
    }
};

}  // namespace jzsane::face
