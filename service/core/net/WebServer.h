// The connection server framework shared by every protocol server.
//
// Which thread runs what (service, accept and connection threads) and who
// may wait for whom: core/THREADS.md. Sends never wait for a peer: what the
// socket does not take at once waits in the user's send queue, within the
// bounds of ConnectionLimits.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "JzBase.h"
#include "core/PumpMessages.h"
#include "core/net/ConnectionLimits.h"
#include "core/net/Socket.h"
#include "core/net/WakeEvent.h"
#include "core/util/JzLockGuard.h"

class Manager;
class WebServer;

class WebUser {
  public:
    WebUser(WebServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
            Socket socket);
    // Subclasses call StopThread() first in their own destructor, so that the
    // connection thread never runs against a half-destroyed object.
    virtual ~WebUser();
    WebUser(const WebUser&) = delete;
    WebUser& operator=(const WebUser&) = delete;

    // The connection loop, run on the user's own thread.
    virtual void ThreadFunc();

    // Starts the connection thread; false when it could not be created.
    bool StartThread();
    // Ends the connection at once (wakes the loop) and waits for the thread.
    void StopThread();
    // Waits for the thread to end by itself, as it does once a closing
    // handshake started with BeginClose is over (bounded by the close time-out).
    void JoinThread();
    // Posts UserDisconnected for this user; called by ThreadFunc when it ends.
    void PostDisconnect();
    // Any thread: queues bytes to be written; false when the connection has
    // ended or is closing, or the bytes would pass the queue bound (the
    // connection then ends).
    bool Send(const void* data, size_t len);
    // Queues two pieces (a frame header and its body) as one.
    bool Send2(const void* head, size_t head_len, const void* body, size_t body_len);
    // Any thread: queues the last bytes of the connection (a close frame, an
    // error response); Serve ends once they are written and, with
    // await_answer, the peer has answered (PeerClosed) or closed, or the close
    // time-out passed. Nothing is queued after them. No effect once closing.
    void BeginClose(const void* data, size_t len, bool await_answer);
    // Wakes the connection loop so that it asks WantsInput again.
    void Wake() { wake_.Signal(); }

    WebServer* server() const { return server_; }
    int32_t id() const { return id_; }
    const std::string& peer_address() const { return peer_address_; }
    uint16_t peer_port() const { return peer_port_; }
    int socket_fd() const { return socket_.fd(); }

  protected:
    // The connection loop for ThreadFunc: reads and hands the bytes to
    // OnReceived, writes the send queue, and ends the connection at the
    // peer's end, an error, a time-out or StopThread. Connection thread.
    void Serve();
    // Bytes from the peer; false ends the connection at once.
    virtual bool OnReceived(const uint8_t* data, size_t len);
    // Whether to read now; false holds the peer back by TCP flow control
    // until a Wake. Connection thread.
    virtual bool WantsInput() const { return true; }
    // Whether requests of this connection wait for the service thread. The
    // peer owes nothing meanwhile, so the request deadline starts anew only
    // once they are answered (and their answers written). Connection thread.
    virtual bool AwaitingService() const { return false; }
    // The opening request is complete: its deadline no longer applies.
    void HandshakeDone() { handshake_done_ = true; }
    // Connections that carry request after request (REST keep-alive): the
    // next request must be complete within the handshake time-out from now,
    // so a peer that goes quiet, mid-request or between requests, is closed.
    void AwaitNextRequest();
    // The peer answered our close, or closed first (its close is answered).
    void PeerClosed();
    bool closing() const;

  private:
    using Clock = std::chrono::steady_clock;
    bool Queue(const void* head, size_t head_len, const void* body, size_t body_len);
    // Writes queued bytes the socket takes now; false when the connection broke.
    bool FlushNow();
    // Whether the loop must end now, and how long it may wait otherwise.
    bool ShouldEnd(int* wait_ms, bool* want_write);

    WebServer* server_;
    JzLockOwner send_lock_;
    int32_t id_;
    std::string peer_address_;
    uint16_t peer_port_;
    Socket socket_;
    JzThread thread_ = nullptr;
    WakeEvent wake_;
    // Connection thread only.
    bool handshake_done_ = false;
    Clock::time_point handshake_deadline_;
    bool was_busy_ = false;  // answers were owed at the last check
    // Under the send lock.
    std::deque<std::vector<uint8_t>> queue_;
    size_t queue_head_sent_ = 0;  // bytes of queue_.front() already written
    size_t queued_bytes_ = 0;
    Clock::time_point last_progress_;  // when the peer last took bytes
    bool ended_ = false;               // no more sends: ended or past the bound
    bool stop_ = false;                // StopThread asked
    bool closing_ = false;
    bool await_answer_ = false;
    bool peer_closed_ = false;
    Clock::time_point close_deadline_;
};

class WebServer {
  public:
    // bind_host: dotted IPv4 address to listen on (127.0.0.1 unless configured).
    WebServer(JzPump pump, Manager* manager, std::string bind_host, ConnectionLimits limits = {});
    virtual ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Called on the service thread for each accepted connection.
    virtual void OnAccept(AcceptedConnection& connection) = 0;

    bool Open(uint16_t port);
    bool Close();
    bool IsOpen() const { return listen_socket_.valid(); }
    // The port actually bound (useful when Open was given 0).
    uint16_t bound_port() const { return bound_port_; }

    // Destroys the first user with this id; nothing when there is none.
    void RemoveUser(int32_t id);
    WebUser* FindUser(int32_t id) const;
    const std::list<std::unique_ptr<WebUser>>& users() const { return users_; }

    JzPump pump() const { return pump_; }
    Manager* manager() const { return manager_; }
    const ConnectionLimits& limits() const { return limits_; }

  protected:
    int32_t TakeNextUserId() { return next_user_id_++; }
    // Starts the user's thread and appends it to the list.
    bool AddUser(std::unique_ptr<WebUser> user);

  private:
    static void AcceptThread(JzThread thread, void* param);

    JzPump pump_;
    int32_t next_user_id_ = 1;
    Socket listen_socket_;
    JzThread accept_thread_ = nullptr;
    std::list<std::unique_ptr<WebUser>> users_;
    Manager* manager_;
    std::string bind_host_;
    ConnectionLimits limits_;
    uint16_t bound_port_ = 0;
};
