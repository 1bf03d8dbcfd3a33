#include "v2/WSUser.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/net/HttpRequest.h"
#include "core/net/RequestPolicy.h"
#include "core/websocket/WebSocketFrames.h"
#include "jzutil/Text.h"
#include "v2/CommandTable.h"
#include "v2/Events.h"
#include "v2/WSServer.h"

namespace ver_2 {

namespace {

// Header values that carry other applications' secrets stay out of the log.
std::string HeaderForLog(const std::string& header) {
    std::string out;
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find('\n', at);
        end = end == std::string::npos ? header.size() : end + 1;
        std::string line = header.substr(at, end - at);
        size_t colon = line.find(':');
        std::string name = Trim(line.substr(0, colon == std::string::npos ? 0 : colon));
        for (const char* secret : {"cookie", "authorization", "proxy-authorization"}) {
            if (jzutil::EqualsNoCase(name, secret)) {
                line = line.substr(0, colon + 1) + " (hidden)\r\n";
                break;
            }
        }
        out += line;
        at = end;
    }
    return out;
}

class PostingSink : public FrameDecoder::Sink {
  public:
    explicit PostingSink(WSUser& user) : user_(user) {}
    void OnPing() override {
        static const uint8_t kPong[2] = {0x8A, 0x00};
        user_.Send(kPong, sizeof kPong);
    }
    bool OnMessage(std::vector<uint8_t>&& message) override {
        auto payload = std::make_unique<UserBytesMsg>(
            UserBytesMsg{user_.server(), user_.id(), std::move(message)});
        PostOwned(user_.server()->pump(), UserCommand, std::move(payload));
        return true;
    }

  private:
    WSUser& user_;
};

}  // namespace

WSUser::WSUser(WSServer* server, int32_t id, std::string peer_address, uint16_t peer_port,
               Socket socket)
    : WebUser(server, id, std::move(peer_address), peer_port, std::move(socket)),
      ws_server_(server) {}

WSUser::~WSUser() {
    StopThread();
    // A client that goes away takes the device layer with it: the scan
    // stops, the device closes and the backend exits.
    ManagerV2* manager = ws_server_->manager_v2();
    std::string ignored;
    manager->DeinitDevice(&ignored);
    manager->SetReceivers(nullptr, nullptr);
    manager->ResetSession();
}

bool WSUser::Handshake(const std::string& header) {
    HttpRequest request;
    ParseRequest(header, &request);
    JzBase_WriteInfo(8, "%s", HeaderForLog(header).c_str());
    std::string refused = CheckRequest(request, ws_server_->settings());
    if (!refused.empty()) {
        JzBase_WriteInfo(8, "refused WebSocket handshake from %s:%u: %s", peer_address().c_str(),
                         peer_port(), refused.c_str());
        Send(kForbiddenResponse, strlen(kForbiddenResponse));
        return false;
    }
    std::string key = GetHeader(request.headers, "Sec-WebSocket-Key");
    if (key.empty()) return false;
    std::string response =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept:" +
        WebSocketAccept(key) + "\r\n\r\n";
    return Send(response.data(), response.size());
}

void WSUser::ThreadFunc() {
    JzBase_WriteInfo(8, "WSUser::ThreadFunc");
    ReadUntilEnd();
    PostDisconnect();
}

void WSUser::ReadUntilEnd() {
    HeaderBlockScanner scanner;
    FrameDecoder decoder(ws_server_->settings().max_message_bytes);
    PostingSink sink(*this);
    bool framing = false;
    std::vector<uint8_t> buf(64 * 1024);
    for (;;) {
        ssize_t n = recv(socket_fd(), buf.data(), buf.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 1) return;
        size_t i = 0;
        size_t len = static_cast<size_t>(n);
        // Bytes after the handshake block in the same receive are frame bytes.
        while (!framing && i < len) {
            HeaderBlockScanner::Step step = scanner.Feed(buf[i++]);
            if (step == HeaderBlockScanner::Step::TooLarge) {
                JzBase_WriteInfo(8, "handshake header too large from %s", peer_address().c_str());
                return;
            }
            if (step == HeaderBlockScanner::Step::Complete) {
                if (!Handshake(scanner.block())) return;
                scanner.Reset();
                framing = true;
            }
        }
        if (framing && i < len && !decoder.Feed(buf.data() + i, len - i, sink)) {
            if (strcmp(decoder.error(), "close frame") != 0)
                JzBase_WriteInfo(8, "WebSocket client %d disconnected: %s", id(), decoder.error());
            return;
        }
    }
}

bool WSUser::SendText(const char* text, size_t len) {
    if (!text || len == 0) return false;
    uint8_t head[10];
    size_t head_len = WriteTextFrameHeader(len, head);
    return Send2(head, head_len, text, len);
}

bool WSUser::PostText(const char* text, size_t len) {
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
    for (JsonPtr& event : DeviceEvents(session, kind, text, flag)) PostEvent(std::move(event));
}

void WSUser::OnScannedImage(const ClientSession& session, const std::string& path, bool blank) {
    PostEvent(ScanImageEvent(session, path, blank));
}

}  // namespace ver_2
