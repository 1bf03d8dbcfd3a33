// The exported functions of the object face, beside the sane_jzsane_* entry
// points. Nothing thrown inside may reach the host.
#include <new>

#include "face_calls.h"
#include "jzsane_face.h"

namespace {

template <typename T, typename Call>
T guarded(T fallback, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

constexpr int kFailed = 0x10D;  // the driver's I/O error

}  // namespace

extern "C" {

int initialize(void* /*reserved*/) {
    return guarded(kFailed, [] { return jzsane::face::initialize_face(); });
}

int uninitialize(void) {
    return guarded(kFailed, [] { return jzsane::face::uninitialize_face(); });
}

bool is_scanner_online(uint32_t id) {
    return guarded(false, [&] { return jzsane::face::scanner_online(id); });
}

int open_scanner(uint32_t id, ISaneInvoker** out) {
    return guarded(kFailed, [&] { return jzsane::face::open_scanner_object(id, out); });
}

}  // extern "C"
