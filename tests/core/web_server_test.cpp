/*
 * Starts a WebServer on loopback with a pump running on its own thread, connects plain TCP clients
 * to it and checks opening, port conflicts, user ids and shutdown. Accepted connections and
 * disconnects arrive as pump messages, which PumpThread::Handle turns into OnAccept and RemoveUser
 * calls. Each test step that touches the server goes through PumpThread::Call, so the user list is
 * only used on that one thread. EchoUser's per-connection thread echoes bytes back, which lets
 * Echoes prove that a connection is live.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "core/Manager.h"
#include "core/PumpMessages.h"
#include "core/net/WebServer.h"

namespace {

// Holds user ids in destruction order; it is read back through the pump to check that Close
// destroys users in creation order.
std::vector<int32_t> g_destroyed;  // service-thread only

class EchoUser : public WebUser {
  public:
    using WebUser::WebUser;
    // Stops the user's thread before recording the id, while the object is still an EchoUser whose
    // ThreadFunc that thread runs.
    ~EchoUser() override {
        StopThread();
        g_destroyed.push_back(id());
    }
    // Echoes until recv returns 0 when the client closes, or a negative value when the socket is
    // shut down, then posts the disconnect that Handle turns into RemoveUser.
    void ThreadFunc() override {
        char buf[256];
        ssize_t n;
        while ((n = recv(socket_fd(), buf, sizeof buf, 0)) > 0) Send(buf, static_cast<size_t>(n));
        PostDisconnect();
    }
};

class TestServer : public WebServer {
  public:
    explicit TestServer(JzPump pump) : WebServer(pump, nullptr, "127.0.0.1") {}
    // Runs on the pump thread. The new user takes over the accepted socket and the next id, which
    // the ids test expects to start at 1 and never repeat.
    void OnAccept(AcceptedConnection& c) override {
        AddUser(std::make_unique<EchoUser>(this, TakeNextUserId(), c.peer_address, c.peer_port,
                                           std::move(c.socket)));
    }
};

int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The fd is returned even when connect fails, so the failure shows as a failed expectation
    // rather than a crash.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

bool Echoes(int fd) {
    // MSG_NOSIGNAL turns a send on a closed connection into an error instead of SIGPIPE, and
    // MSG_WAITALL waits until all four echoed bytes are in.
    if (send(fd, "ping", 4, MSG_NOSIGNAL) != 4) return false;
    char buf[4];
    return recv(fd, buf, 4, MSG_WAITALL) == 4 && memcmp(buf, "ping", 4) == 0;
}

// Runs a pump on its own thread, as the service thread does, and runs test
// steps on it so that the user list is only touched there.
class PumpThread {
  public:
    PumpThread() {
        JzBase_CreateMsgPump(&pump_);
        thread_ = std::thread([this] { JzBase_RunMsgPump(pump_, Handle, nullptr); });
    }
    ~PumpThread() {
        JzBase_QuitMsgPump(pump_);
        thread_.join();
        JzBase_DestroyMsgPump(pump_);
    }
    JzPump pump() const { return pump_; }

    // Runs fn on the pump thread and blocks until its result is ready, so calling it from the pump
    // thread itself would wait forever. The packaged_task lives in this stack frame and the posted
    // function refers to it by reference. That holds because result.get() does not return before
    // the task has run. An exception thrown by fn is rethrown here on the caller's thread.
    template <class Fn>
    auto Call(Fn fn) {
        using R = decltype(fn());
        std::packaged_task<R()> task(std::move(fn));
        auto result = task.get_future();
        auto payload = std::make_unique<std::function<void()>>([&task] { task(); });
        JzMsg msg{kTask, payload.release()};
        JzBase_PostPumpMessage(pump_, &msg);
        return result.get();
    }

    // Handles what was posted so far, e.g. the disconnects of users that a
    // Close destroyed; a test drains before its server goes out of scope.
    void Drain() {
        Call([] { return 0; });
    }

    // Polls pred on the pump thread up to 500 times, 10 ms apart, giving up after roughly five
    // seconds.
    template <class Pred>
    bool WaitFor(Pred pred) {
        for (int i = 0; i < 500; ++i) {
            if (Call(pred)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    static constexpr uint32_t kTask = 100;
    // Unknown message ids are ignored; kTask carries the heap std::function that Call created.
    static void Handle(JzPump, const JzMsg* msg, void*) {
        if (msg->id == UserConnected) {
            auto payload = TakePayload<AcceptedConnection>(msg);
            payload->server->OnAccept(*payload);
        } else if (msg->id == UserDisconnected) {
            auto payload = TakePayload<UserDisconnectedMsg>(msg);
            payload->server->RemoveUser(payload->user_id);
        } else if (msg->id == kTask) {
            (*TakePayload<std::function<void()>>(msg))();
        }
    }
    JzPump pump_;
    std::thread thread_;
};

TEST(WebServer, OpenTwiceFailsAndKeepsTheFirstSocket) {
    PumpThread pt;
    TestServer server(pt.pump());
    // Close reports whether there was a socket to close, so it is false before Open and after a
    // first Close.
    EXPECT_FALSE(pt.Call([&] { return server.Close(); }));  // never opened
    // Port 0 lets the system choose a free port, which bound_port reads back.
    ASSERT_TRUE(pt.Call([&] { return server.Open(0); }));
    uint16_t port = server.bound_port();
    EXPECT_FALSE(pt.Call([&] { return server.Open(0); }));
    EXPECT_EQ(server.bound_port(), port);

    int fd = Connect(port);
    ASSERT_TRUE(pt.WaitFor([&] { return server.users().size() == 1; }));
    EXPECT_TRUE(Echoes(fd));
    EXPECT_TRUE(pt.Call([&] { return server.Close(); }));
    EXPECT_FALSE(pt.Call([&] { return server.Close(); }));
    close(fd);
    pt.Drain();
}

TEST(WebServer, PortHeldByAnotherListenerIsRefused) {
    PumpThread pt;
    TestServer a(pt.pump()), b(pt.pump());
    ASSERT_TRUE(pt.Call([&] { return a.Open(0); }));
    EXPECT_FALSE(pt.Call([&] { return b.Open(a.bound_port()); }));
    pt.Call([&] { return a.Close(); });
    EXPECT_TRUE(pt.Call([&] { return b.Open(a.bound_port()); }));  // free again at once
    pt.Call([&] { return b.Close(); });
    pt.Drain();
}

TEST(WebServer, IdsStartAtOneAndAreNeverReused) {
    PumpThread pt;
    TestServer server(pt.pump());
    ASSERT_TRUE(pt.Call([&] { return server.Open(0); }));
    int first = Connect(server.bound_port());
    ASSERT_TRUE(pt.WaitFor([&] { return server.users().size() == 1; }));
    // The first accepted user gets id 1.
    EXPECT_EQ(pt.Call([&] { return server.users().front()->id(); }), 1);
    close(first);  // its thread ends and posts UserDisconnected
    ASSERT_TRUE(pt.WaitFor([&] { return server.users().empty(); }));

    int second = Connect(server.bound_port());
    ASSERT_TRUE(pt.WaitFor([&] { return server.users().size() == 1; }));
    // The second user gets id 2 even though id 1 is free again.
    EXPECT_EQ(pt.Call([&] { return server.users().front()->id(); }), 2);
    pt.Call([&] {
        server.RemoveUser(42);  // unknown id: nothing
        return 0;
    });
    EXPECT_EQ(pt.Call([&] { return server.users().size(); }), 1u);
    pt.Call([&] { return server.Close(); });
    close(second);
    pt.Drain();
}

TEST(WebServer, CloseDestroysUsersInCreationOrderAndWakesTheirThreads) {
    g_destroyed.clear();
    PumpThread pt;
    TestServer server(pt.pump());
    ASSERT_TRUE(pt.Call([&] { return server.Open(0); }));
    std::vector<int> fds;
    for (size_t i = 1; i <= 3; ++i) {
        fds.push_back(Connect(server.bound_port()));
        ASSERT_TRUE(pt.WaitFor([&] { return server.users().size() == i; }));
    }
    // The users' threads are blocked in recv on silent connections: Close
    // must wake them, or it never returns.
    EXPECT_TRUE(pt.Call([&] { return server.Close(); }));
    // The copy of g_destroyed is taken on the pump thread, where the destructors wrote it.
    EXPECT_EQ(pt.Call([&] { return g_destroyed; }), (std::vector<int32_t>{1, 2, 3}));
    for (int fd : fds) {
        char c;
        // A recv that returns 0 is an orderly end of stream, so Close shut the connections down
        // rather than leaving them open.
        EXPECT_EQ(recv(fd, &c, 1, 0), 0);  // the peer sees the connection end
        close(fd);
    }
    pt.Drain();
}

}  // namespace
