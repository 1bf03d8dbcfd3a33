#include "core/net/WebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

void UserThreadProc(JzThread, void* param) { static_cast<WebUser*>(param)->ThreadFunc(); }

constexpr useconds_t kShortagePauseMicros = 100 * 1000;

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
    StopThread();
    socket_.Close();
    peer_port_ = 0;
    peer_address_.clear();
    id_ = 0;
    server_ = nullptr;
}

void WebUser::ThreadFunc() { JzBase_WriteInfo(8, "WebUser::ThreadFunc"); }

bool WebUser::StartThread() { return JzBase_OpenThread(UserThreadProc, this, &thread_) == 0; }

void WebUser::StopThread() {
    socket_.Shutdown();
    if (thread_) {
        JzBase_CloseThread(thread_);
        thread_ = nullptr;
    }
}

void WebUser::PostDisconnect() {
    PostOwned(server_->pump(), UserDisconnected,
              std::make_unique<UserDisconnectedMsg>(UserDisconnectedMsg{server_, id_}));
}

bool WebUser::Send(const void* data, size_t len) {
    JzLockGuard guard(send_lock_);
    return socket_.SendAll(data, len);
}

bool WebUser::Send2(const void* head, size_t head_len, const void* body, size_t body_len) {
    JzLockGuard guard(send_lock_);
    return socket_.SendAll2(head, head_len, body, body_len);
}

// ---- WebServer -------------------------------------------------------------

WebServer::WebServer(JzPump pump, Manager* manager, std::string bind_host)
    : pump_(pump), manager_(manager), bind_host_(std::move(bind_host)) {}

WebServer::~WebServer() { Close(); }

bool WebServer::Open(uint16_t port) {
    if (listen_socket_.valid()) return false;
    Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) {
        JzBase_WriteInfo(8, "open webserver failed 1, port=%u", port);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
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
    getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len);
    bound_port_ = ntohs(addr.sin_port);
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
        PostOwned(self->pump_, UserConnected, std::move(payload));
    }
}

bool WebServer::AddUser(std::unique_ptr<WebUser> user) {
    if (!user->StartThread()) return false;
    users_.push_back(std::move(user));
    return true;
}

void WebServer::RemoveUser(int32_t id) {
    for (auto it = users_.begin(); it != users_.end(); ++it) {
        if ((*it)->id() == id) {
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
