// Bounds that keep one peer from holding the service: how long a connection
// may take to open, how much may wait for a peer that does not read, and how
// long a closing handshake may last.
#pragma once

#include <cstddef>

struct ConnectionLimits {
    // A connection that has not completed its opening request by then is closed.
    int handshake_timeout_ms = 5000;
    // A peer that takes none of the bytes waiting for it for this long is
    // disconnected; a slow but steady reader is not.
    int send_timeout_ms = 5000;
    // Bytes that may wait to be sent to one peer; more disconnects it.
    size_t max_queued_send_bytes = size_t{64} * 1024 * 1024;
    // How long the service waits for the peer's answer to its close.
    int close_timeout_ms = 1000;
};
