// The message pump: a FIFO of JzMsg records, any number of posting threads,
// one running thread that calls the handler.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

#include "JzBase.h"

// Shared by the posting threads and the runner: the mutex guards queue and quitting, and cond
// wakes the runner when either changes.
struct JzPumpObj {
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<JzMsg> queue;
    bool quitting = false;
};

int JzBase_CreateMsgPump(JzPump* out) {
    if (!out) return -1;
    *out = new (std::nothrow) JzPumpObj;
    return *out ? 0 : -1;
}

int JzBase_DestroyMsgPump(JzPump pump) {
    delete pump;
    return 0;
}

int JzBase_PostPumpMessage(JzPump pump, const JzMsg* msg) {
    if (!pump || !msg) return -1;
    {
        std::lock_guard<std::mutex> guard(pump->mutex);
        // After a quit request, posting fails with -1, so the queue can only shrink and the run
        // loop is bound to end.
        if (pump->quitting) return -1;
        try {
            pump->queue.push_back(*msg);
        } catch (...) {
            return -1;
        }
    }
    pump->cond.notify_one();
    return 0;
}

int JzBase_QuitMsgPump(JzPump pump) {
    if (!pump) return -1;
    {
        std::lock_guard<std::mutex> guard(pump->mutex);
        pump->quitting = true;
    }
    pump->cond.notify_all();
    return 0;
}

int JzBase_RunMsgPump(JzPump pump, JzPumpHandler handler, void* param) {
    if (!pump || !handler) return -1;
    for (;;) {
        JzMsg msg;
        {
            std::unique_lock<std::mutex> guard(pump->mutex);
            // The predicate also absorbs spurious wakeups, so the wait ends only with a message or
            // a quit request.
            pump->cond.wait(guard, [pump] { return pump->quitting || !pump->queue.empty(); });
            if (pump->queue.empty()) return 0;  // quitting, and everything queued was delivered
            // The message is copied out and the lock dropped before the handler runs, so the
            // handler may post to this pump without blocking on its mutex.
            msg = pump->queue.front();
            pump->queue.pop_front();
        }
        handler(pump, &msg, param);
    }
}
