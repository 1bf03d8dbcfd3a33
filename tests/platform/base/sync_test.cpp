#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "JzBase.h"

namespace {

TEST(Event, SetBeforeWaitIsNotLost) {
    JzEvent ev;
    ASSERT_EQ(JzBase_CreateEvent(0, 0, &ev), 0);
    EXPECT_EQ(JzBase_WaitEventTimeout(ev, 0), 1);  // starts unsignalled
    JzBase_SetEvent(ev);
    EXPECT_EQ(JzBase_WaitEvent(ev), 0);
    EXPECT_EQ(JzBase_WaitEventTimeout(ev, 0), 1);  // auto-reset: the wait consumed it
    JzBase_DestroyEvent(ev);
}

TEST(Event, WakesAWaiterOnAnotherThread) {
    JzEvent ev;
    ASSERT_EQ(JzBase_CreateEvent(0, 0, &ev), 0);
    std::thread setter([ev] { JzBase_SetEvent(ev); });
    EXPECT_EQ(JzBase_WaitEvent(ev), 0);
    setter.join();
    JzBase_DestroyEvent(ev);
}

// The end-of-scan wait: the waiter destroys the event as soon as it wakes,
// while the setter may still be inside JzBase_SetEvent. ThreadSanitizer
// reports a setter that touches the event after releasing its mutex.
TEST(Event, WaiterMayDestroyTheEventAsSoonAsItWakes) {
    for (int round = 0; round < 200; ++round) {
        JzEvent ev;
        ASSERT_EQ(JzBase_CreateEvent(0, 0, &ev), 0);
        std::thread setter([ev] { JzBase_SetEvent(ev); });
        EXPECT_EQ(JzBase_WaitEvent(ev), 0);
        JzBase_DestroyEvent(ev);
        setter.join();
    }
}

struct Counter {
    JzLock lock;
    long value = 0;
};

void AddMany(JzThread, void* param) {
    auto* c = static_cast<Counter*>(param);
    for (int i = 0; i < 100000; ++i) {
        JzBase_EnterLock(c->lock);
        JzBase_EnterLock(c->lock);  // recursive, like the locks callers nest
        ++c->value;
        JzBase_LeaveLock(c->lock);
        JzBase_LeaveLock(c->lock);
    }
}

TEST(ThreadAndLock, CloseThreadJoinsAndLockExcludes) {
    Counter c;
    ASSERT_EQ(JzBase_CreateLock(&c.lock), 0);
    JzThread a, b;
    ASSERT_EQ(JzBase_OpenThread(AddMany, &c, &a), 0);
    ASSERT_EQ(JzBase_OpenThread(AddMany, &c, &b), 0);
    JzBase_CloseThread(a);
    JzBase_CloseThread(b);
    EXPECT_EQ(c.value, 200000);
    JzBase_DestroyLock(c.lock);
}

}  // namespace
