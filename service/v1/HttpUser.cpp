/*
 * Reads HTTP requests on the connection thread and hands each checked one to the service thread as
 * an HttpRequestReceived message. The reader calls OnRequest for each complete request. The
 * backlog counts posted requests and their body bytes and pauses reading while full, until
 * RequestDone on the service thread releases them and wakes the connection. HandleRequest answers
 * through the REST endpoints, and SendResponse writes the 200 reply.
 */
#include "v1/HttpUser.h"

#include <cstring>
#include <memory>
#include <optional>

#include "core/PumpMessages.h"
#include "core/net/RequestPolicy.h"
#include "jzutil/Text.h"
#include "v1/HttpServer.h"
#include "v1/RestEndpoints.h"

namespace ver_1 {

namespace {

// Requests that may wait for the service thread before reading pauses.
constexpr int kMaxPendingRequests = 32;

// Decoded paths may hold line breaks: they are written as %XX, so a request
// cannot add lines of its own to the log.
std::string ForLog(const std::string& text) {
    return jzutil::PercentEscape(text, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

// The reader caps each request at the configured message size; the backlog is given 32 waiting
// requests and the same byte figure.
HttpUser::HttpUser(HttpServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
                   Socket socket)
    : WebUser(server, id, std::move(peer_address), peer_port, std::move(socket)),
      http_server_(server),
      reader_(
          server->settings().max_message_bytes,
          [this](HttpRequest& request, std::vector<uint8_t>& body) { OnRequest(request, body); }),
      backlog_(kMaxPendingRequests, server->settings().max_message_bytes) {}

// The thread is stopped before the reader and backlog it uses are destroyed.
HttpUser::~HttpUser() { StopThread(); }

void HttpUser::ThreadFunc() {
    JzBase_WriteInfo(8, "HttpUser::ThreadFunc");
    Serve();
    PostDisconnect();
}

bool HttpUser::OnReceived(const uint8_t* data, size_t len) {
    if (closing()) return true;  // refused: only the answer is left to write
    if (!reader_.Feed(data, len)) {
        JzBase_WriteInfo(8, "REST connection %d (%s:%u): request over the size bounds; closed",
                         id(), peer_address().c_str(), peer_port());
        return false;
    }
    return true;
}

void HttpUser::OnRequest(HttpRequest& request, std::vector<uint8_t>& body) {
    AwaitNextRequest();
    if (closing()) return;
    std::string refused = CheckRequest(request, http_server_->settings());
    if (!refused.empty()) {
        JzBase_WriteInfo(8, "refused REST request from %s:%u: %s", peer_address().c_str(),
                         peer_port(), refused.c_str());
        BeginClose(kForbiddenResponse, strlen(kForbiddenResponse), false);
        return;
    }
    size_t len = body.size();
    // Counted before posting, so WantsInput sees the load at once; a failed post gives the count
    // back on the next line, otherwise RequestDone does.
    backlog_.Added(len);
    auto payload = std::make_unique<HttpRequestMsg>(
        HttpRequestMsg{server(), id(), std::move(request), std::move(body)});
    if (!PostOwned(server()->pump(), HttpRequestReceived, std::move(payload))) backlog_.Done(len);
}

void HttpUser::RequestDone(size_t len) {
    backlog_.Done(len);
    // Wakes the connection thread, which may have paused reading while the backlog was full.
    Wake();
}

void HttpUser::HandleRequest(const HttpRequest& request, const std::vector<uint8_t>& body) {
    JzBase_WriteInfo(8, "HttpUser: method=%s, path=%s, httpVersion=%s",
                     ForLog(request.method).c_str(), ForLog(request.path).c_str(),
                     ForLog(request.version).c_str());
    // No reply means no endpoint took the request, and nothing is sent.
    std::optional<RestReply> reply = AnswerRestRequest(*http_server_->manager_v1(), request, body);
    if (reply) SendResponse(request, reply->body, reply->content_type);
}

bool HttpUser::SendResponse(const HttpRequest& request, const std::string& body,
                            const std::string& content_type) {
    if (request.version.empty()) return false;
    // The reply reuses the request's version text: for HTTP/1.1 and a 5-byte body it starts
    // HTTP/1.1 200 OK, CRLF, Content-Length: 5, CRLF.
    std::string head =
        request.version + " 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!body.empty()) head += "Content-Type: " + content_type + "\r\n";
    // Only allowed origins get this far: the page that asked may read the
    // answer, and caches keep answers for different origins apart.
    if (HasHeaderNoCase(request.headers, "Origin"))
        head += "Access-Control-Allow-Origin: " + GetHeaderNoCase(request.headers, "Origin") +
                "\r\nVary: Origin\r\n";
    // The empty line ends the header block before the body.
    head += "\r\n";
    Send2(head.data(), head.size(), body.data(), body.size());
    return true;
}

}  // namespace ver_1
