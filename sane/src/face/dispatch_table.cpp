/*
 * Keeps a locked list of device handles paired with scanner objects and sends each driver event to
 * the object registered for its handle. Adding replaces the object of a handle already listed, and
 * removing drops every pair of an object.
 */
#include "dispatch_table.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "scanner.h"

namespace jzsane::face {
namespace {

struct dispatch_table {
    std::mutex dispatch_lock;
    std::vector<std::pair<SANE_Handle, scanner*>> pairs;
};

dispatch_table& table() {
    // Never destroyed: driver threads may deliver while static destructors run.
    static dispatch_table* instance = new dispatch_table;
    return *instance;
}

}  // namespace

void dispatch_add(SANE_Handle handle, scanner* object) {
    dispatch_table& t = table();
    std::lock_guard<std::mutex> lock(t.dispatch_lock);
    for (auto& pair : t.pairs) {
        if (pair.first == handle) {
            pair.second = object;
            return;
        }
    }
    t.pairs.emplace_back(handle, object);
}

void dispatch_remove(const scanner* object) {
    dispatch_table& t = table();
    std::lock_guard<std::mutex> lock(t.dispatch_lock);
    std::erase_if(t.pairs, [object](const auto& pair) { return pair.second == object; });
}

int dispatch_event(SANE_Handle handle, int event, void* data, unsigned int* len, void* /*param*/) {
    dispatch_table& t = table();
    std::lock_guard<std::mutex> lock(t.dispatch_lock);
    for (const auto& pair : t.pairs) {
        // The handler runs while dispatch_lock is held, so dispatch_remove waits for a running
        // delivery to end; because the mutex is not recursive, the handler must not add or remove
        // pairs.
        if (pair.first == handle) return pair.second->handle_event(event, data, len);
    }
    return 0;
}

}  // namespace jzsane::face
