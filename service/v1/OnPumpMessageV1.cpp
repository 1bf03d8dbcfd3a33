#include "v1/OnPumpMessageV1.h"

#include "core/PumpMessages.h"
#include "v1/ManagerV1.h"

namespace {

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

struct Handler {
    uint32_t kind;
    void (*handle)(const JzMsg* msg);
};

const Handler kHandlers[] = {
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
