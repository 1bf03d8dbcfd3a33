// The reference count shared by every object of the face. The last release
// destroys the object through its virtual destructor, on whichever thread
// released it.
#pragma once

#include <atomic>
#include <cstdint>

namespace jzsane::face {

class refer {
  public:
    refer() = default;
    refer(const refer&) = delete;
    refer& operator=(const refer&) = delete;

    int add_ref() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    int release() {
        const int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual ~refer() = default;

  private:
    std::atomic<int32_t> count_{1};
};

}  // namespace jzsane::face
