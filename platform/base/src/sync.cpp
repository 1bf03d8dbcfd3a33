/*
 * Locks and events for threads, each a heap object handed out as a handle. A lock wraps a
 * recursive mutex, so the holding thread may enter again but must leave as often. An event is a
 * flag under a mutex; setting it wakes every waiter.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "JzBase.h"

struct JzLockObj {
    std::recursive_mutex mutex;
};

struct JzEventObj {
    std::mutex mutex;
    std::condition_variable cond;
    bool manual_reset;
    bool signalled;
};

int JzBase_CreateLock(JzLock* out) {
    if (!out) return -1;
    *out = new (std::nothrow) JzLockObj;
    return *out ? 0 : -1;
}

int JzBase_DestroyLock(JzLock lock) {
    delete lock;
    return 0;
}

int JzBase_EnterLock(JzLock lock) {
    if (!lock) return -1;
    lock->mutex.lock();
    return 0;
}

int JzBase_LeaveLock(JzLock lock) {
    if (!lock) return -1;
    lock->mutex.unlock();
    return 0;
}

int JzBase_CreateEvent(int manual_reset, int initial_state, JzEvent* out) {
    if (!out) return -1;
    *out = new (std::nothrow) JzEventObj{{}, {}, manual_reset != 0, initial_state != 0};
    return *out ? 0 : -1;
}

int JzBase_SetEvent(JzEvent event) {
    if (!event) return -1;
    // Notified under the lock: a woken waiter may destroy the event as soon
    // as it holds the mutex, so nothing may touch the event after the unlock.
    std::lock_guard<std::mutex> guard(event->mutex);
    event->signalled = true;
    event->cond.notify_all();
    return 0;
}

int JzBase_WaitEvent(JzEvent event) {
    if (!event) return -1;
    std::unique_lock<std::mutex> guard(event->mutex);
    event->cond.wait(guard, [event] { return event->signalled; });
    // For an auto-reset event, the first waiter through clears the flag under the lock, so only
    // one waiter returns per set; the others see false and wait again.
    if (!event->manual_reset) event->signalled = false;
    return 0;
}

int JzBase_WaitEventTimeout(JzEvent event, uint32_t timeout_ms) {
    if (!event) return -1;
    std::unique_lock<std::mutex> guard(event->mutex);
    // wait_for returns the predicate's last value, so a set that lands at the deadline still
    // counts; 1 means timed out, distinct from -1 for a null handle.
    if (!event->cond.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                              [event] { return event->signalled; }))
        return 1;
    if (!event->manual_reset) event->signalled = false;
    return 0;
}

int JzBase_DestroyEvent(JzEvent event) {
    delete event;
    return 0;
}
