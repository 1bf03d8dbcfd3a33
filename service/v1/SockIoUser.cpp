/*
 * Serves one socket.io client over the WebSocket transport. Handshake checks the upgrade request
 * against the server settings. It then posts UserUpgraded to the pump and sends the 101 response,
 * an engine.io open packet with a new session id, and "40". OnMessage runs on the connection
 * thread: it answers a bare "2" ping itself, and counts every other frame into backlog_ and posts
 * it as UserCommand. Reading pauses while that backlog is full, and MessageDone releases it from
 * the service thread, where HandleMessage runs "scan" and "stop". Manager notices and pages arrive
 * on backend threads and leave as posted UserSend texts.
 */
#include "v1/SockIoUser.h"

#include <cstring>
#include <memory>

#include "JzBase.h"
#include "core/PumpMessages.h"
#include "core/net/RequestPolicy.h"
#include "jzutil/Text.h"
#include "v1/SockIoServer.h"
#include "v1/SockIoTexts.h"

namespace ver_1 {

namespace {

// Messages that may wait for the service thread before reading pauses.
constexpr int kMaxPendingMessages = 16;

// What a socket.io client sends to open the WebSocket transport directly.
bool IsSocketIoUpgrade(const HttpRequest& request) {
    // Only the first "transport" query member counts; without one, transport stays empty and the
    // request is no upgrade.
    std::string transport;
    for (const auto& [name, value] : request.query)
        if (name == "transport") {
            transport = value;
            break;
        }
    // All four checks must pass: transport=websocket, an "upgrade" token in Connection, Upgrade
    // equal to "websocket" in any case, and a non-empty key to answer.
    return transport == "websocket" && HeaderHasToken(request.headers, "Connection", "upgrade") &&
           jzutil::EqualsNoCase(GetHeaderNoCase(request.headers, "Upgrade"), "websocket") &&
           !GetHeaderNoCase(request.headers, "Sec-WebSocket-Key").empty();
}

std::string NewSessionId() {
    // The buffer starts all zero, and the id is read back up to its first NUL.
    char sid[256] = "";
    JzBase_GetUuid(sid, sizeof sid);
    return sid;
}

}  // namespace

// backlog_ is built from kMaxPendingMessages and the same max_message_bytes limit the WebSocket
// base gets.
SockIoUser::SockIoUser(SockIoServer* server, int32_t id, std::string peer_address,
                       uint16_t peer_port, Socket socket)
    : WebSocketUser(server, id, std::move(peer_address), peer_port, std::move(socket),
                    server->settings().max_message_bytes),
      sockio_server_(server),
      backlog_(kMaxPendingMessages, server->settings().max_message_bytes) {}

SockIoUser::~SockIoUser() {
    // After this no backend thread calls into this user.
    sockio_server_->manager_v1()->ClearReceivers(this, this);
    SayServiceStopping();
    StopThread();
}

void SockIoUser::ThreadFunc() {
    JzBase_WriteInfo(8, "SockIoUser::ThreadFunc");
    Serve();
    // PostDisconnect runs only once Serve has returned, whatever ended the connection.
    PostDisconnect();
}

bool SockIoUser::Handshake(const std::string& header) {
    HttpRequest request;
    ParseRequest(header, &request);
    std::string refused = CheckRequest(request, sockio_server_->settings());
    if (!refused.empty()) {
        JzBase_WriteInfo(8, "refused socket.io handshake from %s:%u: %s", peer_address().c_str(),
                         peer_port(), refused.c_str());
        // The 403 is queued for sending, and true is returned so that the connection is not
        // dropped before the refusal goes out.
        BeginClose(kForbiddenResponse, strlen(kForbiddenResponse), false);
        return true;
    }
    // Long polling is not served: the client must open the WebSocket directly.
    if (!IsSocketIoUpgrade(request)) return false;
    std::string response =
        SwitchingProtocolsResponse(GetHeaderNoCase(request.headers, "Sec-WebSocket-Key"));
    // Becoming the receiver is asked before the peer sees "40": whatever it,
    // or anyone else, sends after that is handled after the switch.
    MarkUpgraded();
    // If the pump takes no message, false ends the connection before any response is written.
    if (!PostOwned(server()->pump(), UserUpgraded,
                   std::make_unique<UserUpgradedMsg>(UserUpgradedMsg{server(), id()})))
        return false;
    HandshakeDone();
    // The 101 response, the open packet and "40" go out in that order; && stops at the first
    // failed send and returns false.
    return Send(response.data(), response.size()) && SendText(OpenPacket(NewSessionId())) &&
           SendText(kSocketIoConnect);
}

bool SockIoUser::OnMessage(std::vector<uint8_t>&& message) {
    // Frames read while closing are dropped but reported as handled.
    if (closing()) return true;
    // An engine.io ping is answered here, without the service thread.
    if (message.size() == 1 && message[0] == '2') {
        SendText("3");
        return true;
    }
    // The length is kept before the move, because the same count must be released later.
    size_t len = message.size();
    backlog_.Added(len);
    auto payload = std::make_unique<UserBytesMsg>(UserBytesMsg{server(), id(), std::move(message)});
    if (!PostOwned(server()->pump(), UserCommand, std::move(payload))) backlog_.Done(len);
    return true;
}

void SockIoUser::MessageDone(size_t len) {
    backlog_.Done(len);
    // Wake lets reading resume now that the backlog may have room again.
    Wake();
}

void SockIoUser::HandleMessage(const uint8_t* bytes, size_t len) {
    std::optional<SocketIoEvent> event =
        ReadSocketIoEvent(std::string(reinterpret_cast<const char*>(bytes), len));
    // A frame that is no readable event is ignored with no reply.
    if (!event) return;
    ManagerV1& manager = *sockio_server_->manager_v1();
    if (event->name == "scan") {
        if (!manager.StartScan(event->insert_before, event->insert)) SendText(kScanErrorText);
    } else if (event->name == "stop") {
        manager.StopScan();
        // "stop" is always answered with success, whatever StopScan did.
        SendText(kStopSuccessText);
    }
}

void SockIoUser::PostText(const std::string& text) {
    auto payload = std::make_unique<UserBytesMsg>(UserBytesMsg{server(), id(), {}});
    payload->bytes.assign(text.begin(), text.end());
    // Backend threads post the text rather than writing to the socket themselves.
    PostOwned(server()->pump(), UserSend, std::move(payload));
}

// The flag is ignored, and notices for which NoticeText gives none post nothing.
void SockIoUser::OnLegacyEvent(int code, const std::string& text, bool) {
    if (std::optional<std::string> notice = NoticeText(code, text)) PostText(*notice);
}

void SockIoUser::OnLegacyImage(const std::string& name, const std::string& data_url) {
    PostText(ImageText(name, data_url));
}

}  // namespace ver_1
