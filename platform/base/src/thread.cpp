/*
 * Threads on pthreads: each handle carries the thread id, the procedure and its argument, and the
 * procedure receives the handle itself. Closing joins the thread first, then frees the handle.
 */
#include <pthread.h>

#include <new>

#include "JzBase.h"

struct JzThreadObj {
    pthread_t tid;
    JzThreadProc proc;
    void* param;
};

namespace {

void* ThreadMain(void* arg) {
    auto* self = static_cast<JzThreadObj*>(arg);
    self->proc(self, self->param);
    return nullptr;
}

}  // namespace

int JzBase_OpenThread(JzThreadProc proc, void* param, JzThread* out) {
    if (!proc || !out) return -1;
    auto* t = new (std::nothrow) JzThreadObj{{}, proc, param};
    if (!t) return -1;
    if (pthread_create(&t->tid, nullptr, ThreadMain, t) != 0) {
        delete t;
        return -1;
    }
    *out = t;
    return 0;
}

int JzBase_CloseThread(JzThread thread) {
    if (!thread) return -1;
    int rc = pthread_join(thread->tid, nullptr);
    delete thread;
    return rc == 0 ? 0 : -1;
}
