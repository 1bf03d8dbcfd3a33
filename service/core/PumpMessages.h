// Pump message kinds and their payloads.
//
// Ownership: the poster allocates the payload and posts a JzMsg pointing at
// it. When the post succeeds the payload belongs to the handler, which deletes
// it after handling, whatever the outcome; when it fails the poster still owns
// it (PostOwned does that release). Payloads are plain records; byte buffers
// are std::vector so that deleting the record releases them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "JzBase.h"
#include "core/net/HttpRequest.h"
#include "core/net/Socket.h"

class WebServer;
class Manager;

enum PumpMsgKind : uint32_t {
    UserConnected = 1,
    UserDisconnected = 2,
    DeviceLeft = 3,
    ScanFinished = 4,
    SaveFileAdded = 5,
    HttpRequestReceived = 6,
    UserCommand = 7,
    // Protocol version 1 reuses the numbers 3 to 5 for its own messages.
    LegacyDeviceArrived = 3,
    LegacyDeviceLeft = 4,
    LegacyScanFinished = 5,
    UserSend = 8,
    UserUpgraded = 9,
};

struct AcceptedConnection {
    WebServer* server;
    std::string peer_address;
    uint16_t peer_port;
    Socket socket;
};

struct UserDisconnectedMsg {
    WebServer* server;
    int32_t user_id;
};

// Payload of UserUpgraded: the user completed an allowed opening handshake.
struct UserUpgradedMsg {
    WebServer* server;
    int32_t user_id;
};

// Payload of UserCommand and UserSend.
struct UserBytesMsg {
    WebServer* server;
    int32_t user_id;
    std::vector<uint8_t> bytes;
};

// Payload of HttpRequestReceived: one complete REST request.
struct HttpRequestMsg {
    WebServer* server;
    int32_t user_id;
    HttpRequest request;
    std::vector<uint8_t> body;  // empty without a body
};

struct DeviceLeftMsg {
    Manager* manager;
    std::string device_name;
};

// Payload of LegacyDeviceArrived and LegacyDeviceLeft.
using LegacyDeviceMsg = DeviceLeftMsg;

struct ScanFinishedMsg {
    Manager* manager;
    uint64_t scan;  // the scan that ended (the manager numbers them)
};

struct SaveFileAddedMsg {
    Manager* manager;
};

// Posts the payload; on failure it is released here (with any socket it holds).
template <class T>
bool PostOwned(JzPump pump, PumpMsgKind kind, std::unique_ptr<T> payload) {
    JzMsg msg{kind, payload.get()};
    if (JzBase_PostPumpMessage(pump, &msg) != 0) return false;
    payload.release();
    return true;
}

// Takes the payload of a delivered message back into ownership.
template <class T>
std::unique_ptr<T> TakePayload(const JzMsg* msg) {
    return std::unique_ptr<T>(static_cast<T*>(msg->data));
}
