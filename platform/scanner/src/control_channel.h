// The device monitor: announces the attached devices after initialisation,
// then serves the control channel through which tests and users plug,
// unplug and load devices from outside the process.
//
// Channel: a Unix stream socket at $SCANHOST_VSCANNER_CONTROL, created at
// initialisation and removed at uninitialisation. Each line is one command;
// each command gets one reply line, "ok" or "error <reason>", sent after the
// command took effect (and after its arrival/left event was delivered).
#pragma once

#include <string>
#include <thread>

#include "device_config.h"
#include "jzutil/UniqueFd.h"

namespace vscanner {

using jzutil::UniqueFd;

// Receives hot-plug changes to announce them to the host.
class DeviceEvents {
  public:
    virtual ~DeviceEvents() = default;
    virtual void Arrived(const DeviceConfig& device) = 0;
    virtual void Left(const DeviceConfig& device) = 0;
};

// Runs one command line; the reply without its newline.
std::string RunControlCommand(const std::string& line, DeviceEvents& events);

class DeviceMonitor {
  public:
    explicit DeviceMonitor(DeviceEvents& events);
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

  private:
    void Run();
    void Serve();

    DeviceEvents& events_;
    std::string path_;
    UniqueFd listener_;
    UniqueFd wake_read_;
    UniqueFd wake_write_;
    std::thread thread_;
};

}  // namespace vscanner
