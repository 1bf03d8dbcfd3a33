/*
 * Routes each pump message to the server, one of its users or ManagerV2 by matching its id against
 * a fixed table. Every handler takes ownership of its payload with TakePayload, and the target
 * server or manager travels inside the payload. A message whose id is in no table entry is dropped
 * without effect.
 */
#include "v2/OnPumpMessageV2.h"

#include <iterator>

#include "core/PumpMessages.h"
#include "v2/ManagerV2.h"
#include "v2/WSServer.h"
#include "v2/WSUser.h"

namespace {

void HandleUserConnected(const JzMsg* msg) {
    auto payload = TakePayload<AcceptedConnection>(msg);
    payload->server->OnAccept(*payload);
}

void HandleUserDisconnected(const JzMsg* msg) {
    auto payload = TakePayload<UserDisconnectedMsg>(msg);
    payload->server->RemoveUser(payload->user_id);
}

// Only WSServer users exist under protocol version 2.
ver_2::WSUser* FindWSUser(WebServer* server, int32_t id) {
    // Each user the server finds is treated as a WSUser; a null result passes through for the
    // callers to test.
    return static_cast<ver_2::WSUser*>(server->FindUser(id));
}

void HandleUserUpgraded(const JzMsg* msg) {
    auto payload = TakePayload<UserUpgradedMsg>(msg);
    static_cast<ver_2::WSServer*>(payload->server)->OnUpgraded(payload->user_id);
}

void HandleUserCommand(const JzMsg* msg) {
    auto payload = TakePayload<UserBytesMsg>(msg);
    ver_2::WSUser* user = FindWSUser(payload->server, payload->user_id);
    if (!user) return;
    // Only the client is served; a refused connection's commands are dropped.
    if (user->active()) user->HandleCommand(payload->bytes.data(), payload->bytes.size());
    // Runs for active and inactive users alike, with the byte count of the command just taken.
    user->CommandDone(payload->bytes.size());
}

void HandleUserSend(const JzMsg* msg) {
    auto payload = TakePayload<UserBytesMsg>(msg);
    ver_2::WSUser* user = FindWSUser(payload->server, payload->user_id);
    // An unknown user or an empty payload sends nothing.
    if (user && !payload->bytes.empty())
        user->SendText(reinterpret_cast<const char*>(payload->bytes.data()), payload->bytes.size());
}

// Each manager under this handler is taken to be a ManagerV2.
ver_2::ManagerV2* V2(Manager* manager) { return static_cast<ver_2::ManagerV2*>(manager); }

void HandleDeviceLeft(const JzMsg* msg) {
    auto payload = TakePayload<DeviceLeftMsg>(msg);
    V2(payload->manager)->OnDeviceLeft(payload->device_name);
}

void HandleScanFinished(const JzMsg* msg) {
    auto payload = TakePayload<ScanFinishedMsg>(msg);
    V2(payload->manager)->OnScanFinished(payload->scan);
}

void HandleSaveFileAdded(const JzMsg* msg) {
    auto payload = TakePayload<SaveFileAddedMsg>(msg);
    V2(payload->manager)->ListScannedSaves();
}

struct KindHandler {
    PumpMsgKind kind;
    void (*handle)(const JzMsg*);
};

// One handler per kind; OnPumpMessageV2 stops at the first matching entry.
const KindHandler kHandlers[] = {
    {UserConnected, HandleUserConnected}, {UserDisconnected, HandleUserDisconnected},
    {DeviceLeft, HandleDeviceLeft},       {ScanFinished, HandleScanFinished},
    {SaveFileAdded, HandleSaveFileAdded}, {UserCommand, HandleUserCommand},
    {UserSend, HandleUserSend},           {UserUpgraded, HandleUserUpgraded},
};

}  // namespace

// The pump and param arguments are not used.
void OnPumpMessageV2(JzPump, const JzMsg* msg, void*) {
    for (const KindHandler& h : kHandlers) {
        if (h.kind == msg->id) {
            h.handle(msg);
            return;
        }
    }
}
