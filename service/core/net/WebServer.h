// The connection server framework shared by every protocol server.
//
// Which thread runs what (service, accept and connection threads) and who
// may wait for whom: core/THREADS.md.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "JzBase.h"
#include "core/PumpMessages.h"
#include "core/net/Socket.h"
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
    // Ends the connection (wakes a blocked receive) and waits for the thread.
    void StopThread();
    // Posts UserDisconnected for this user; called by ThreadFunc when it ends.
    void PostDisconnect();
    // Writes bytes under the send lock; false when the connection broke.
    bool Send(const void* data, size_t len);
    // Writes two pieces (a frame header and its body) under one hold of the send lock.
    bool Send2(const void* head, size_t head_len, const void* body, size_t body_len);

    WebServer* server() const { return server_; }
    int32_t id() const { return id_; }
    const std::string& peer_address() const { return peer_address_; }
    uint16_t peer_port() const { return peer_port_; }
    int socket_fd() const { return socket_.fd(); }

  private:
    WebServer* server_;
    JzLockOwner send_lock_;
    int32_t id_;
    std::string peer_address_;
    uint16_t peer_port_;
    Socket socket_;
    JzThread thread_ = nullptr;
};

class WebServer {
  public:
    // bind_host: dotted IPv4 address to listen on (127.0.0.1 unless configured).
    WebServer(JzPump pump, Manager* manager, std::string bind_host);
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
    uint16_t bound_port_ = 0;
};
