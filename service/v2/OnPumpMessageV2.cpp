#include "OnPumpMessageV2.h"

#include <iterator>

#include "PumpMessages.h"
#include "WSServer.h"

namespace {

void HandleUserConnected(const JzMsg* msg) {
    auto payload = TakePayload<AcceptedConnection>(msg);
    payload->server->OnAccept(*payload);
}

void HandleUserDisconnected(const JzMsg* msg) {
    auto payload = TakePayload<UserDisconnectedMsg>(msg);
    payload->server->RemoveUser(payload->user_id);
}

struct KindHandler {
    PumpMsgKind kind;
    void (*handle)(const JzMsg*);
};

const KindHandler kHandlers[] = {
    {UserConnected, HandleUserConnected},
    {UserDisconnected, HandleUserDisconnected},
};

}  // namespace

void OnPumpMessageV2(JzPump, const JzMsg* msg, void*) {
    for (const KindHandler& h : kHandlers) {
        if (h.kind == msg->id) {
            h.handle(msg);
            return;
        }
    }
}
