#include "core/ServiceThread.h"

#include <memory>

#include "core/util/ConfigFiles.h"
#include "v1/ManagerV1.h"
#include "v1/OnPumpMessageV1.h"
#include "v2/ManagerV2.h"
#include "v2/OnPumpMessageV2.h"
#include "v2/WSServer.h"

namespace {

// The REST and socket.io servers of this protocol are not built yet: the
// manager opens the device and keeps its folders, driven by pump messages.
void RunVersion1(JzPump pump) {
    auto manager = std::make_unique<ver_1::ManagerV1>(pump);
    JzBase_WriteInfo(8, "protocol version 1: legacy manager running");
    JzBase_RunMsgPump(pump, OnPumpMessageV1, nullptr);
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
    if (version == 1) {
        RunVersion1(pump);
        return;
    }
    RunVersion2(pump, ReadConnectSettings());
}
