/*
 * Runs one client connection. Handshake answers, refuses or serves the opening request. The
 * connection thread's Serve loop hands each whole message to OnMessage, which counts it in
 * backlog_ and posts it to the pump as a command. The service thread runs it through
 * HandleCommand, and CommandDone then returns the count and wakes the reader. Replies and events
 * go back through PostText as copied UserSend messages. Once a user has been activated, its
 * destructor tears down the device layer and clears the manager's receivers.
 */
#include "v2/WSUser.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/net/HttpRequest.h"
#include "core/net/RequestPolicy.h"
#include "core/websocket/WebSocketFrames.h"
#include "files/WebFolder.h"
#include "jzutil/Text.h"
#include "v2/CommandTable.h"
#include "v2/Events.h"
#include "v2/WSServer.h"

namespace ver_2 {

namespace {

// Header values that carry other applications' secrets stay out of the log.
std::string HeaderForLog(const std::string& header) {
    // Walks the header one line at a time, keeping each line's own ending.
    std::string out;
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find('\n', at);
        end = end == std::string::npos ? header.size() : end + 1;
        std::string line = header.substr(at, end - at);
        size_t colon = line.find(':');
        // A line without a colon has an empty name, which matches no listed name, so it is logged
        // unchanged.
        std::string name = Trim(line.substr(0, colon == std::string::npos ? 0 : colon));
        for (const char* secret : {"cookie", "authorization", "proxy-authorization"}) {
            if (jzutil::EqualsNoCase(name, secret)) {
                // For example, "Cookie: a=1\r\n" becomes "Cookie: (hidden)\r\n".
                line = line.substr(0, colon + 1) + " (hidden)\r\n";
                break;
            }
        }
        out += line;
        at = end;
    }
    return out;
}

// Commands that may wait for the service thread before reading pauses.
constexpr int kMaxPendingCommands = 16;

}  // namespace

WSUser::WSUser(WSServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
               Socket socket)
    : WebSocketUser(server, id, std::move(peer_address), peer_port, std::move(socket),
                    server->settings().max_message_bytes),
      ws_server_(server),
      backlog_(kMaxPendingCommands, server->settings().max_message_bytes) {}

WSUser::~WSUser() {
    SayServiceStopping();
    StopThread();
    // Only the active client owns the device layer, so a refused or never-upgraded connection
    // leaves the manager alone.
    if (!active_) return;
    // A client that goes away takes the device layer with it: the scan
    // stops, the device closes and the backend exits.
    ManagerV2* manager = ws_server_->manager_v2();
    std::string ignored;
    manager->DeinitDevice(&ignored);
    // Clearing the receivers leaves the manager no pointer to this user once it is gone.
    manager->SetReceivers(nullptr, nullptr);
    manager->ResetSession();
}

bool WSUser::Handshake(const std::string& header) {
    HttpRequest request;
    ParseRequest(header, &request);
    JzBase_WriteInfo(8, "%s", HeaderForLog(header).c_str());
    // A plain GET (no Upgrade) is a browser opening the service's address:
    // the web app's files.
    const bool upgrade = HasHeaderNoCase(request.headers, "Upgrade");
    // An upgrade gets the full request check, while a plain request gets only the Host check.
    std::string refused = upgrade ? CheckRequest(request, ws_server_->settings())
                                  : CheckHost(request, ws_server_->settings());
    if (!refused.empty()) {
        JzBase_WriteInfo(8, "refused %s from %s:%u: %s",
                         upgrade ? "WebSocket handshake" : "request", peer_address().c_str(),
                         peer_port(), refused.c_str());
        // A refused request still gets the forbidden answer before the connection closes.
        BeginClose(kForbiddenResponse, strlen(kForbiddenResponse), false);
        return true;
    }
    if (!upgrade) {
        const std::string& folder = ws_server_->settings().web_folder;
        std::string response =
            WebFolderResponse(request, folder.empty() ? DefaultWebFolder() : folder);
        BeginClose(response.data(), response.size(), false);
        return true;
    }
    std::string key = GetHeader(request.headers, "Sec-WebSocket-Key");
    // Without a key there is no accept value to compute, so the connection ends unanswered.
    if (key.empty()) return false;
    std::string response = SwitchingProtocolsResponse(key);
    MarkUpgraded();  // before the peer can see the answer
    if (!Send(response.data(), response.size())) return false;
    HandshakeDone();
    // Commands posted after this message find the decision made.
    return PostOwned(server()->pump(), UserUpgraded,
                     std::make_unique<UserUpgradedMsg>(UserUpgradedMsg{server(), id()}));
}

void WSUser::ThreadFunc() {
    JzBase_WriteInfo(8, "WSUser::ThreadFunc");
    Serve();
    PostDisconnect();
}

bool WSUser::OnMessage(std::vector<uint8_t>&& message) {
    if (closing()) return true;  // nothing more is answered
    size_t len = message.size();
    // Counted before posting so WantsInput sees it at once; a failed post gives the bytes back
    // here, otherwise CommandDone does.
    backlog_.Added(len);
    auto payload = std::make_unique<UserBytesMsg>(UserBytesMsg{server(), id(), std::move(message)});
    if (!PostOwned(server()->pump(), UserCommand, std::move(payload))) backlog_.Done(len);
    return true;
}

void WSUser::CommandDone(size_t len) {
    backlog_.Done(len);
    Wake();
}

void WSUser::Refuse() {
    JzBase_WriteInfo(8, "refused WebSocket client %d from %s:%u: another client is connected", id(),
                     peer_address().c_str(), peer_port());
    // 1013 is the RFC 6455 close code for "try again later".
    std::vector<uint8_t> frame = CloseFrame(1013, "another client is connected");
    BeginClose(frame.data(), frame.size(), true);
}

bool WSUser::PostText(const char* text, size_t len) {
    // The text is copied into the message, so the caller's buffer need not outlive the post.
    auto payload = std::make_unique<UserBytesMsg>(UserBytesMsg{server(), id(), {}});
    payload->bytes.assign(text, text + len);
    return PostOwned(server()->pump(), UserSend, std::move(payload));
}

void WSUser::HandleCommand(const uint8_t* bytes, size_t len) {
    DispatchCommand(bytes, len, *this, *ws_server_->manager_v2());
}

void WSUser::PostEvent(JsonPtr event) {
    if (!event) return;
    JsonText text(cJSON_Print(event.get()));
    if (text && *text) PostText(text.get(), strlen(text.get()));
}

void WSUser::OnDeviceEvent(const ClientSession& session, DeviceEventKind kind,
                           const std::string& text, bool flag) {
    // DeviceEvents may yield several events, and they are posted in the order it returns them.
    for (JsonPtr& event : DeviceEvents(session, kind, text, flag)) PostEvent(std::move(event));
}

void WSUser::OnScannedImage(const ClientSession& session, const std::string& path, bool blank,
                            const ScannedPageInfo& page) {
    PostEvent(ScanImageEvent(session, path, blank, page));
}

}  // namespace ver_2
