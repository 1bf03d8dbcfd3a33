/*
 * Runs on the service thread, which first removes profile temporaries a killed process left
 * behind. It then reads config.ini [version] verNum, defaulting to 2, and builds a matching
 * manager with its servers. The pump runs there until it is asked to quit. The servers are then
 * closed and destroyed before the manager their constructors were given.
 */
#include "core/ServiceThread.h"

#include <memory>

#include "core/util/ConfigFiles.h"
#include "v1/HttpServer.h"
#include "v1/ManagerV1.h"
#include "v1/OnPumpMessageV1.h"
#include "v1/SockIoServer.h"
#include "v2/ManagerV2.h"
#include "v2/OnPumpMessageV2.h"
#include "v2/WSServer.h"

namespace {

// The REST server and the socket.io server listen at once; the pump runs
// only when both are open.
void RunVersion1(JzPump pump, const ConnectSettings& connect) {
    auto manager = std::make_unique<ver_1::ManagerV1>(pump);
    auto rest = std::make_unique<ver_1::HttpServer>(pump, manager.get(), connect);
    auto sockio = std::make_unique<ver_1::SockIoServer>(pump, manager.get(), connect);
    JzBase_WriteInfo(8, "protocol version 1: legacy manager running");
    // && stops at the first failure, so socket.io is not opened when REST fails; both are closed
    // whatever happened.
    if (rest->Open(connect.rest_port) && sockio->Open(connect.socketio_port))
        JzBase_RunMsgPump(pump, OnPumpMessageV1, nullptr);
    sockio->Close();
    rest->Close();
    // The servers hold the raw manager pointer, so they are released before the manager.
    sockio.reset();
    rest.reset();
    manager.reset();
}

void RunVersion2(JzPump pump, const ConnectSettings& connect) {
    auto manager = std::make_unique<ver_2::ManagerV2>(pump);
    auto server = std::make_unique<ver_2::WSServer>(pump, manager.get(), connect);
    int port = 38999;
    JzBase_GetProfileInt(ConfigFilePath("config2.ini").c_str(), "connect", "port", 38999, &port);
    if (server->Open(static_cast<uint16_t>(port))) {
        JzBase_RunMsgPump(pump, OnPumpMessageV2, nullptr);
        server->Close();
    }
    server.reset();
    manager.reset();
}

}  // namespace

void ServiceThread(JzThread, void* param) {
    auto pump = static_cast<JzPump>(param);
    // A process killed while it rewrote a profile leaves its temporary file.
    for (const char* name : {"config.ini", "config1.ini", "config2.ini"})
        JzBase_RemoveProfileLeftovers(ConfigFilePath(name).c_str());
    int version = 2;
    JzBase_GetProfileInt(ConfigFilePath("config.ini").c_str(), "version", "verNum", 2, &version);
    // Only 1 selects the legacy protocol; every other value, including a missing key, runs version
    // 2.
    if (version == 1) {
        RunVersion1(pump, ReadConnectSettings());
        return;
    }
    RunVersion2(pump, ReadConnectSettings());
}
