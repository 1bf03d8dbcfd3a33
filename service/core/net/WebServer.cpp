/*
 * Runs a listening socket on an accept thread, plus one thread per connection. The accept thread
 * posts each accepted socket to the service thread's pump as UserConnected, and AddUser starts
 * that user's thread and lists it. Each connection thread runs Serve, polling its socket and its
 * WakeEvent. It hands reads to OnReceived and flushes a send queue that other threads fill under
 * send_lock_. ShouldEnd bounds each wait by the handshake, close and send-stall deadlines taken
 * from ConnectionLimits.
 */
#include "core/net/WebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The parameter is the WebUser that StartThread passed in.
void UserThreadProc(JzThread, void* param) { static_cast<WebUser*>(param)->ThreadFunc(); }

constexpr useconds_t kShortagePauseMicros = 100 * 1000;

// These errors mean the process or system is briefly out of descriptors or memory, not that the
// listening socket is gone.
bool IsShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

// ---- WebUser ---------------------------------------------------------------

WebUser::WebUser(WebServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
                 Socket socket)
    : server_(server),
      id_(id),
      peer_address_(std::move(peer_address)),
      peer_port_(peer_port),
      socket_(std::move(socket)) {}

WebUser::~WebUser() {
    // The thread is stopped and joined before the socket closes, so the loop never polls a closed
    // descriptor.
    StopThread();
    socket_.Close();
    peer_port_ = 0;
    peer_address_.clear();
    id_ = 0;
    server_ = nullptr;
}

void WebUser::ThreadFunc() { JzBase_WriteInfo(8, "WebUser::ThreadFunc"); }

bool WebUser::OnReceived(const uint8_t*, size_t) { return false; }

bool WebUser::StartThread() {
    // Serve depends on the wake descriptor to be interrupted, so no thread starts without it.
    if (!wake_.valid()) return false;
    return JzBase_OpenThread(UserThreadProc, this, &thread_) == 0;
}

void WebUser::StopThread() {
    {
        JzLockGuard guard(send_lock_);
        // The flag is set before the wake, so the woken loop sees it in ShouldEnd. Shutdown also
        // interrupts any blocking recv, and only then does the join wait.
        stop_ = true;
    }
    wake_.Signal();
    socket_.Shutdown();
    JoinThread();
}

void WebUser::JoinThread() {
    if (thread_) {
        JzBase_CloseThread(thread_);
        thread_ = nullptr;
    }
}

void WebUser::PostDisconnect() {
    // The message identifies the user by server and id.
    PostOwned(server_->pump(), UserDisconnected,
              std::make_unique<UserDisconnectedMsg>(UserDisconnectedMsg{server_, id_}));
}

bool WebUser::Send(const void* data, size_t len) { return Send2(data, len, nullptr, 0); }

bool WebUser::Send2(const void* head, size_t head_len, const void* body, size_t body_len) {
    JzLockGuard guard(send_lock_);
    // Once closing, later sends are refused, so nothing follows the final bytes.
    if (closing_) return false;
    return Queue(head, head_len, body, body_len);
}

void WebUser::BeginClose(const void* data, size_t len, bool await_answer) {
    JzLockGuard guard(send_lock_);
    // A second BeginClose, or one after the connection ended, changes nothing.
    if (closing_ || ended_) return;
    closing_ = true;
    await_answer_ = await_answer;
    close_deadline_ = Clock::now() + std::chrono::milliseconds(server_->limits().close_timeout_ms);
    // A failed queue sets ended_, which ends the loop anyway.
    Queue(data, len, nullptr, 0);
    // The wake makes the loop recompute its wait with the new close deadline.
    wake_.Signal();
}

void WebUser::PeerClosed() {
    JzLockGuard guard(send_lock_);
    peer_closed_ = true;
}

bool WebUser::closing() const {
    JzLockGuard guard(send_lock_);
    return closing_;
}

// Send lock held.
bool WebUser::Queue(const void* head, size_t head_len, const void* body, size_t body_len) {
    if (ended_) return false;
    size_t sent = 0;
    // A direct write is tried only when nothing is queued; otherwise these bytes must wait behind
    // the queued ones to keep their order.
    if (queue_.empty()) {
        // Nothing waits: write what the socket takes now, from this thread.
        long n = socket_.SendNow(head, head_len, body, body_len);
        if (n < 0) {
            ended_ = true;
            wake_.Signal();
            return false;
        }
        sent = static_cast<size_t>(n);
        if (sent == head_len + body_len) return true;
        // A partial direct write starts the stall clock now, because the queue was empty until
        // this point.
        last_progress_ = Clock::now();
    }
    size_t rest = head_len + body_len - sent;
    // The bound is checked before copying. With a 64 MiB bound and 63.5 MiB already waiting, a 1
    // MiB frame ends the connection instead of being queued.
    if (queued_bytes_ + rest > server_->limits().max_queued_send_bytes) {
        JzBase_WriteInfo(8, "connection %d (%s:%u) does not take its data: %zu bytes wait; closed",
                         id_, peer_address_.c_str(), peer_port_, queued_bytes_ + rest);
        ended_ = true;
        wake_.Signal();
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(rest);
    const auto* h = static_cast<const uint8_t*>(head);
    const auto* b = static_cast<const uint8_t*>(body);
    if (sent < head_len) bytes.insert(bytes.end(), h + sent, h + head_len);
    // Only the unsent tail is copied. For example, with a 10-byte head, a 100-byte body and 25
    // bytes sent, the head is skipped and body bytes 15 to 99 (85 bytes) are queued.
    size_t body_from = sent > head_len ? sent - head_len : 0;
    if (body_len > 0) bytes.insert(bytes.end(), b + body_from, b + body_len);
    queue_.push_back(std::move(bytes));
    queued_bytes_ += rest;
    // The wake makes the loop poll for POLLOUT.
    wake_.Signal();
    return true;
}

bool WebUser::FlushNow() {
    JzLockGuard guard(send_lock_);
    while (!queue_.empty()) {
        const std::vector<uint8_t>& front = queue_.front();
        long n = socket_.SendNow(front.data() + queue_head_sent_, front.size() - queue_head_sent_);
        if (n < 0) return false;
        // 0 means the send buffer is full again, so the loop waits for the next POLLOUT.
        if (n == 0) return true;
        last_progress_ = Clock::now();
        queue_head_sent_ += static_cast<size_t>(n);
        queued_bytes_ -= static_cast<size_t>(n);
        // The front piece was only partly written; queue_head_sent_ records where to resume.
        if (queue_head_sent_ < front.size()) return true;
        queue_.pop_front();
        queue_head_sent_ = 0;
    }
    return true;
}

void WebUser::AwaitNextRequest() {
    handshake_deadline_ =
        Clock::now() + std::chrono::milliseconds(server_->limits().handshake_timeout_ms);
}

bool WebUser::ShouldEnd(int* wait_ms, bool* want_write) {
    JzLockGuard guard(send_lock_);
    if (stop_ || ended_) return true;
    // A close is complete once the queue is empty and either no answer is awaited or the peer has
    // already closed.
    if (closing_ && queue_.empty() && (!await_answer_ || peer_closed_)) return true;
    Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    if (!handshake_done_) {
        bool busy = AwaitingService() || !queue_.empty();
        // While answers are owed or unwritten, the deadline keeps moving forward. It moves once
        // more on the first check after that, so the peer gets a full time-out counted from when
        // the answers finished.
        if (busy || was_busy_)
            handshake_deadline_ =
                now + std::chrono::milliseconds(server_->limits().handshake_timeout_ms);
        was_busy_ = busy;
        if (now >= handshake_deadline_) {
            JzBase_WriteInfo(8, "connection %d (%s:%u) sent no complete request in time; closed",
                             id_, peer_address_.c_str(), peer_port_);
            return true;
        }
        // next collects the earliest deadline that is still pending.
        next = handshake_deadline_;
    }
    if (closing_) {
        if (now >= close_deadline_) return true;
        next = std::min(next, close_deadline_);
    }
    *want_write = !queue_.empty();
    if (*want_write) {
        // A stall counts only while bytes wait, measured from the last time the peer took any.
        Clock::time_point stall_end =
            last_progress_ + std::chrono::milliseconds(server_->limits().send_timeout_ms);
        if (now >= stall_end) {
            JzBase_WriteInfo(8,
                             "connection %d (%s:%u) took no data for %d ms (%zu bytes wait); "
                             "closed",
                             id_, peer_address_.c_str(), peer_port_,
                             server_->limits().send_timeout_ms, queued_bytes_);
            return true;
        }
        next = std::min(next, stall_end);
    }
    *wait_ms = -1;
    if (next != Clock::time_point::max()) {
        // Rounding up keeps poll from waking just before the deadline and spinning. Waits are
        // capped at 60 s, and -1 means wait with no limit.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        *wait_ms = static_cast<int>(std::min<long long>(left, 60 * 1000));
    }
    return false;
}

void WebUser::Serve() {
    AwaitNextRequest();
    std::vector<uint8_t> buf(64 * 1024);
    for (;;) {
        int wait_ms = -1;
        bool want_write = false;
        if (ShouldEnd(&wait_ms, &want_write)) break;
        bool want_read = WantsInput();
        // With no events requested, poll still reports POLLHUP, POLLERR and POLLNVAL on the
        // socket.
        pollfd fds[2] = {{socket_.fd(), 0, 0}, {wake_.ReadFd(), POLLIN, 0}};
        if (want_read) fds[0].events |= POLLIN;
        if (want_write) fds[0].events |= POLLOUT;
        int n = poll(fds, 2, wait_ms);
        if (n < 0 && errno != EINTR) break;
        // A time-out or EINTR loops back to ShouldEnd, which checks the deadlines again.
        if (n <= 0) continue;
        // Draining resets the eventfd, so the next poll does not return at once.
        if (fds[1].revents & POLLIN) wake_.Drain();
        short ready = fds[0].revents;
        if ((ready & POLLOUT) && !FlushNow()) break;
        // A hangup or error while reading is taken through recv, which then returns 0 or -1 and
        // ends the loop.
        if (want_read && (ready & (POLLIN | POLLHUP | POLLERR))) {
            long got = socket_.ReceiveNow(buf.data(), buf.size());
            if (got == -2) continue;
            if (got <= 0) break;  // the peer's end (its close answered, or gone) or an error
            if (!OnReceived(buf.data(), static_cast<size_t>(got))) break;
        } else if (ready & (POLLERR | POLLNVAL | POLLHUP)) {
            break;  // gone while its input was held back
        }
    }
    {
        JzLockGuard guard(send_lock_);
        // Setting ended_ under the lock makes sends from other threads fail once the loop has
        // left.
        ended_ = true;
    }
    // The socket is shut down, not closed; the descriptor stays owned until the destructor.
    socket_.Shutdown();
}

// ---- WebServer -------------------------------------------------------------

WebServer::WebServer(JzPump pump, Manager* manager, std::string bind_host, ConnectionLimits limits)
    : pump_(pump), manager_(manager), bind_host_(std::move(bind_host)), limits_(limits) {}

WebServer::~WebServer() { Close(); }

bool WebServer::Open(uint16_t port) {
    if (listen_socket_.valid()) return false;
    // Listens on IPv4 only; the descriptor is not inherited by exec'd processes.
    Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) {
        JzBase_WriteInfo(8, "open webserver failed 1, port=%u", port);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // bind_host_ must be a dotted IPv4 address; inet_pton returns 1 only when it parses.
    if (inet_pton(AF_INET, bind_host_.c_str(), &addr.sin_addr) != 1) {
        JzBase_WriteInfo(8, "invalid listen address \"%s\"", bind_host_.c_str());
        JzBase_WriteInfo(8, "open webserver failed 2, port=%u", port);
        return false;
    }
    // Lets a restarted service bind while old connections sit in TIME_WAIT;
    // on Linux a port held by another listener is still refused.
    int one = 1;
    setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        JzBase_WriteInfo(8, "open webserver failed 2, port=%u", port);
        return false;
    }
    if (listen(s.fd(), 5) != 0) {
        JzBase_WriteInfo(8, "open webserver failed 3, port=%u", port);
        return false;
    }
    socklen_t len = sizeof addr;
    // The port is read back so that Open(0) reports the port the kernel picked.
    getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len);
    bound_port_ = ntohs(addr.sin_port);
    // The socket is stored before the thread starts, because AcceptThread reads it from the
    // server.
    listen_socket_ = std::move(s);
    if (JzBase_OpenThread(AcceptThread, this, &accept_thread_) != 0) {
        listen_socket_.Close();
        return false;
    }
    JzBase_WriteInfo(8, "open webserver success, port=%u", port);
    return true;
}

bool WebServer::Close() {
    if (!listen_socket_.valid()) return false;
    while (!users_.empty()) users_.pop_front();
    // Shutdown makes the blocked accept4 fail, so the accept thread returns and the join can
    // finish.
    listen_socket_.Shutdown();
    if (accept_thread_) {
        JzBase_CloseThread(accept_thread_);
        accept_thread_ = nullptr;
    }
    listen_socket_.Close();
    return true;
}

void WebServer::AcceptThread(JzThread, void* param) {
    auto* self = static_cast<WebServer*>(param);
    bool short_of_resources = false;
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(self->listen_socket_.fd(), reinterpret_cast<sockaddr*>(&peer), &len,
                         SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (!IsShortage(errno)) return;  // Close shut the socket down
            // Out of descriptors or buffers for a moment: the waiting peer
            // stays in the backlog, so pause instead of spinning or giving up.
            if (!short_of_resources)
                JzBase_WriteInfo(8, "accept failed: %s; retrying", strerror(errno));
            short_of_resources = true;
            usleep(kShortagePauseMicros);
            continue;
        }
        if (short_of_resources) JzBase_WriteInfo(8, "accepting again");
        short_of_resources = false;
        Socket accepted(fd);
        accepted.SetNoDelay();
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        auto payload = std::make_unique<AcceptedConnection>(
            AcceptedConnection{self, text, ntohs(peer.sin_port), std::move(accepted)});
        // The message takes ownership of the socket; the service thread receives it and calls
        // OnAccept.
        PostOwned(self->pump_, UserConnected, std::move(payload));
    }
}

bool WebServer::AddUser(std::unique_ptr<WebUser> user) {
    // If the thread cannot start, the user is not listed and is destroyed when the parameter goes
    // out of scope.
    if (!user->StartThread()) return false;
    users_.push_back(std::move(user));
    return true;
}

void WebServer::RemoveUser(int32_t id) {
    for (auto it = users_.begin(); it != users_.end(); ++it) {
        if ((*it)->id() == id) {
            // The user is moved out first, so its destructor, which joins its thread, runs after
            // it has left the list.
            std::unique_ptr<WebUser> user = std::move(*it);
            users_.erase(it);
            return;  // user destroyed here, after it left the list
        }
    }
}

WebUser* WebServer::FindUser(int32_t id) const {
    for (const auto& user : users_)
        if (user->id() == id) return user.get();
    return nullptr;
}
