/*
 * Checks the JzBase message pump. Messages posted from several threads must be delivered on the
 * thread that runs the pump, in post order for each poster, and a post after quit must be refused.
 * Collect is the callback handed to JzBase_RunMsgPump. It stores each message's id and data
 * pointer in the Collected record passed as its parameter, and flags any call made from a thread
 * other than the recorded runner.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "JzBase.h"

namespace {

struct Collected {
    std::vector<std::pair<uint32_t, uintptr_t>> seen;
    std::thread::id runner;
    bool wrong_thread = false;
};

void Collect(JzPump, const JzMsg* msg, void* param) {
    auto* c = static_cast<Collected*>(param);
    if (std::this_thread::get_id() != c->runner) c->wrong_thread = true;
    // The data pointer is stored as an integer because most tests post small counters in it rather
    // than real addresses.
    c->seen.emplace_back(msg->id, reinterpret_cast<uintptr_t>(msg->data));
}

TEST(Pump, DeliversInPostOrderPerThreadOnTheRunningThread) {
    JzPump pump;
    ASSERT_EQ(JzBase_CreateMsgPump(&pump), 0);
    constexpr int kThreads = 4, kPerThread = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([pump, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Each message carries its poster's number as the id and that poster's running
                // count as the data, so the order can be checked per poster afterwards.
                JzMsg msg{static_cast<uint32_t>(t), reinterpret_cast<void*>(uintptr_t(i))};
                ASSERT_EQ(JzBase_PostPumpMessage(pump, &msg), 0);
            }
        });
    }
    Collected c;
    c.runner = std::this_thread::get_id();
    // Quit is called only after every poster has joined, so all 8000 messages are queued before
    // it. The run on this thread must still deliver each of them before it returns.
    std::thread quitter([&] {
        for (auto& p : posters) p.join();
        JzBase_QuitMsgPump(pump);
    });
    EXPECT_EQ(JzBase_RunMsgPump(pump, Collect, &c), 0);
    quitter.join();

    ASSERT_EQ(c.seen.size(), size_t(kThreads * kPerThread));  // queued before quit: all delivered
    EXPECT_FALSE(c.wrong_thread);
    // next[k] is the count expected next from poster k. Posters may interleave, but each poster's
    // counts must rise by one at a time.
    std::vector<uintptr_t> next(kThreads, 0);
    for (auto [kind, value] : c.seen) {
        ASSERT_EQ(value, next[kind]) << "thread " << kind << " out of order";
        ++next[kind];
    }
    JzBase_DestroyMsgPump(pump);
}

TEST(Pump, RecordIsCopiedAndPostAfterQuitFailsSoPosterKeepsPayload) {
    JzPump pump;
    ASSERT_EQ(JzBase_CreateMsgPump(&pump), 0);
    int payload = 42;
    {
        JzMsg msg{7, &payload};
        // The pump keeps its own copy of the record, so changing msg afterwards must not change
        // what is delivered.
        ASSERT_EQ(JzBase_PostPumpMessage(pump, &msg), 0);
        msg.id = 99;  // the queued copy must not change
        msg.data = nullptr;
    }
    // Quit comes before the pump ever runs. The message already queued is still delivered when the
    // run starts, and the run then returns instead of waiting.
    JzBase_QuitMsgPump(pump);
    auto* owned = new int(5);
    JzMsg late{8, owned};
    EXPECT_NE(JzBase_PostPumpMessage(pump, &late), 0);
    delete owned;  // the failed post left it with us (ASan reports a double free otherwise)

    Collected c;
    c.runner = std::this_thread::get_id();
    JzBase_RunMsgPump(pump, Collect, &c);
    ASSERT_EQ(c.seen.size(), 1u);
    EXPECT_EQ(c.seen[0].first, 7u);
    EXPECT_EQ(c.seen[0].second, reinterpret_cast<uintptr_t>(&payload));
    JzBase_DestroyMsgPump(pump);
}

}  // namespace
