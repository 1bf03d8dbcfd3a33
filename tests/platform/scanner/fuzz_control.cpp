// Control-channel command lines (and the device JSON of "plug") from outside
// the process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control_channel.h"

namespace {

class IgnoredEvents : public vscanner::DeviceEvents {
  public:
    void Arrived(const vscanner::DeviceConfig&) override {}
    void Left(const vscanner::DeviceConfig&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IgnoredEvents events;
    std::string line(reinterpret_cast<const char*>(data), size);
    vscanner::RunControlCommand(line, events);
    vscanner::RunControlCommand("reset", events);
    return 0;
}
