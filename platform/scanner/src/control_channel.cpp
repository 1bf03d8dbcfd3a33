/*
 * Runs the device monitor thread. It first announces each device the registry lists as present,
 * then polls a wake pipe, the optional control socket and the connected clients. Each client's
 * input is split into lines, and each line is answered with RunControlCommand's reply. The
 * destructor writes one byte into the pipe to end the loop, joins the thread and removes the
 * socket file. Client buffers and descriptors live only on the monitor thread.
 */
#include "control_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "device_registry.h"
#include "driver_log.h"

namespace vscanner {
namespace {

// This is the most text a client may send without a newline. Beyond it the client gets an error
// and is dropped.
constexpr size_t kMaxLine = 64 * 1024;

UniqueFd Listen(const std::string& path) {
    sockaddr_un address{};
    // sun_path must also hold the terminating zero, so a path exactly its size is refused as well.
    if (path.size() >= sizeof address.sun_path) {
        Log(3, "control socket path '%s' is too long", path.c_str());
        return {};
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) return {};
    ::unlink(path.c_str());
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 8) != 0) {
        Log(3, "control socket '%s' cannot listen: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    return fd;
}

struct Client {
    UniqueFd fd;
    std::string pending;
};

void SendLine(int fd, const std::string& reply) {
    std::string line = reply + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL keeps a peer that has hung up from raising SIGPIPE. A failed or zero-length
        // send abandons the rest of the reply.
        ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

DeviceMonitor::DeviceMonitor(DeviceEvents& events) : events_(events) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) == 0) {
        wake_read_.Reset(pipe_fds[0]);
        wake_write_.Reset(pipe_fds[1]);
    }
    // Bound before the thread runs so a client connecting right after
    // initialisation waits in the backlog instead of failing.
    if (const char* path = std::getenv("SCANHOST_VSCANNER_CONTROL"); path && *path) {
        path_ = path;
        listener_ = Listen(path_);
    }
    thread_ = std::thread([this] { Run(); });
}

DeviceMonitor::~DeviceMonitor() {
    char byte = 1;
    if (wake_write_.Valid()) (void)!::write(wake_write_.Get(), &byte, 1);
    thread_.join();
    if (listener_.Valid()) ::unlink(path_.c_str());
}

void DeviceMonitor::Run() {
    pthread_setname_np(pthread_self(), "jz-monitor");
    for (const PresentDevice& device : Registry().Present(false)) events_.Arrived(device.config);
    Serve();
}

void DeviceMonitor::Serve() {
    std::vector<Client> clients;
    for (;;) {
        // Index 0 is the wake pipe and index 1 the listener. Clients follow from index 2 in the
        // same order as the clients vector, which the read loop relies on. An invalid listener
        // descriptor is negative, and poll ignores negative descriptors.
        std::vector<pollfd> watched{{wake_read_.Get(), POLLIN, 0}, {listener_.Get(), POLLIN, 0}};
        for (const Client& client : clients) watched.push_back({client.fd.Get(), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the wake pipe ends the thread at once, even if client lines are still
        // unanswered.
        if (watched[0].revents) return;
        if (watched[1].revents & POLLIN) {
            UniqueFd accepted(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (accepted.Valid()) clients.push_back({std::move(accepted), {}});
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents) continue;
            Client& client = clients[i - 2];
            char buffer[4096];
            ssize_t n = ::recv(client.fd.Get(), buffer, sizeof buffer, 0);
            // Zero means the peer closed. The client is only marked by resetting its descriptor
            // and is removed after the pass, so indexes stay aligned with the watched array.
            if (n <= 0) {
                client.fd.Reset();
                continue;
            }
            client.pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = client.pending.find('\n')) != std::string::npos) {
                std::string line = client.pending.substr(0, end);
                client.pending.erase(0, end + 1);
                // CRLF endings are accepted, and blank lines get no reply.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                SendLine(client.fd.Get(), RunControlCommand(line, events_));
            }
            // A partial line longer than kMaxLine ends the connection after one error reply.
            if (client.pending.size() > kMaxLine) {
                SendLine(client.fd.Get(), "error line too long");
                client.fd.Reset();
            }
        }
        std::erase_if(clients, [](const Client& client) { return !client.fd.Valid(); });
    }
}

}  // namespace vscanner
