/*
 * Dispatches protocol-version-1 pump messages by id to small handlers. Each handler takes the
 * message's payload and forwards it to the manager, a server or a user. OnPumpMessageV1 walks a
 * fixed table and runs the first row whose kind equals the message id; an id with no row is
 * ignored. Handlers that address a user look it up by id first, so a message for a user already
 * removed does nothing.
 */
#include "v1/OnPumpMessageV1.h"

#include "core/PumpMessages.h"
#include "v1/HttpServer.h"
#include "v1/HttpUser.h"
#include "v1/ManagerV1.h"
#include "v1/SockIoServer.h"
#include "v1/SockIoUser.h"

namespace {

// static_cast does no check, so the manager named in every legacy payload must really be a
// ver_1::ManagerV1.
ver_1::ManagerV1* LegacyManager(Manager* manager) {
    return static_cast<ver_1::ManagerV1*>(manager);
}

void DeviceArrived(const JzMsg* msg) {
    auto payload = TakePayload<LegacyDeviceMsg>(msg);
    LegacyManager(payload->manager)->OnDeviceArrivedMsg(payload->device_name);
}

void DeviceLeft(const JzMsg* msg) {
    auto payload = TakePayload<LegacyDeviceMsg>(msg);
    LegacyManager(payload->manager)->OnDeviceLeftMsg(payload->device_name);
}

void ScanFinished(const JzMsg* msg) {
    auto payload = TakePayload<ScanFinishedMsg>(msg);
    LegacyManager(payload->manager)->OnScanFinishedMsg();
}

void UserConnectedMsg(const JzMsg* msg) {
    auto payload = TakePayload<AcceptedConnection>(msg);
    payload->server->OnAccept(*payload);
}

void UserDisconnectedMsg(const JzMsg* msg) {
    auto payload = TakePayload<::UserDisconnectedMsg>(msg);
    payload->server->RemoveUser(payload->user_id);
}

void UserUpgradedMsg(const JzMsg* msg) {
    auto payload = TakePayload<::UserUpgradedMsg>(msg);
    static_cast<ver_1::SockIoServer*>(payload->server)->OnUpgraded(payload->user_id);
}

// Requests come only from HttpServer users, socket.io messages and texts to
// send only from and to SockIoServer users.
void RequestReceived(const JzMsg* msg) {
    auto payload = TakePayload<HttpRequestMsg>(msg);
    auto* user = static_cast<ver_1::HttpUser*>(payload->server->FindUser(payload->user_id));
    // A user can leave between the queueing of its request and its handling; it is then not found
    // and the request is dropped unanswered.
    if (!user) return;
    user->HandleRequest(payload->request, payload->body);
    // Completion is reported only after HandleRequest returns, and it is given the body's byte
    // count.
    user->RequestDone(payload->body.size());
}

ver_1::SockIoUser* FindSockIoUser(WebServer* server, int32_t id) {
    return static_cast<ver_1::SockIoUser*>(server->FindUser(id));
}

void SocketIoMessage(const JzMsg* msg) {
    auto payload = TakePayload<UserBytesMsg>(msg);
    ver_1::SockIoUser* user = FindSockIoUser(payload->server, payload->user_id);
    if (!user) return;
    user->HandleMessage(payload->bytes.data(), payload->bytes.size());
    user->MessageDone(payload->bytes.size());
}

void SocketIoSend(const JzMsg* msg) {
    auto payload = TakePayload<UserBytesMsg>(msg);
    ver_1::SockIoUser* user = FindSockIoUser(payload->server, payload->user_id);
    // The bytes are sent as text unchanged; if the user is gone, the send is dropped.
    if (user) user->SendText(std::string(payload->bytes.begin(), payload->bytes.end()));
}

struct Handler {
    uint32_t kind;
    void (*handle)(const JzMsg* msg);
};

// The table is searched linearly on each message and the first matching row wins, so a repeated
// kind would never reach its later rows.
const Handler kHandlers[] = {
    {UserConnected, UserConnectedMsg},
    {UserDisconnected, UserDisconnectedMsg},
    {HttpRequestReceived, RequestReceived},
    {UserCommand, SocketIoMessage},
    {UserSend, SocketIoSend},
    {UserUpgraded, UserUpgradedMsg},
    {LegacyDeviceArrived, DeviceArrived},
    {LegacyDeviceLeft, DeviceLeft},
    {LegacyScanFinished, ScanFinished},
};

}  // namespace

void OnPumpMessageV1(JzPump, const JzMsg* msg, void*) {
    for (const auto& handler : kHandlers)
        if (handler.kind == msg->id) {
            handler.handle(msg);
            return;
        }
}
