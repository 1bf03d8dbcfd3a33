// The REST endpoints under /WebScan/: one table row per endpoint (method,
// path, where its parameters come from, handler), each handler calling one
// ManagerV1 operation. Runs on the service thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/net/HttpRequest.h"
#include "v1/ManagerV1.h"

namespace ver_1 {

struct RestReply {
    std::string content_type;
    std::string body;
};

// The reply to a request, or none: a request that matches no row, and a form
// endpoint's request without a URL-encoded form body, get no answer at all.
std::optional<RestReply> AnswerRestRequest(ManagerV1& manager, const HttpRequest& request,
                                           const std::vector<uint8_t>& body);

}  // namespace ver_1
