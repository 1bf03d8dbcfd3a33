/*
 * Wraps the socket calls as non-blocking single attempts: each retries after EINTR and turns
 * "would block" and errors into the return codes described in Socket.h.
 */
#include "core/net/Socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

void Socket::Shutdown() {
    if (fd_.Valid()) shutdown(fd_.Get(), SHUT_RDWR);
}

long Socket::SendNow(const void* a, size_t a_len, const void* b, size_t b_len) {
    iovec iov[2] = {{const_cast<void*>(a), a_len}, {const_cast<void*>(b), b_len}};
    msghdr msg{};
    msg.msg_iov = iov;
    // With an empty second piece, only the first iovec is handed to the kernel.
    msg.msg_iovlen = b_len > 0 ? 2 : 1;
    for (;;) {
        ssize_t n = sendmsg(fd_.Get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        // A full send buffer returns 0 so the caller queues the rest; any other error returns -1.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

long Socket::ReceiveNow(void* buf, size_t len) {
    for (;;) {
        ssize_t n = recv(fd_.Get(), buf, len, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        // "Nothing yet" returns -2 so it stays distinct from 0, which recv uses for the peer's
        // orderly end.
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    }
}

void Socket::SetNoDelay() {
    int one = 1;
    setsockopt(fd_.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
