// The control channel's commands, one table entry each.
#include <cstdlib>

#include "control_channel.h"
#include "device_registry.h"
#include "driver_log.h"
#include "json.h"

namespace vscanner {
namespace {

// One control-channel command: the word that selects it, its usage text for the unknown-command
// reply, and its handler.
struct Command {
    const char* name;
    const char* usage;
    // Returns "" on success, else the reason.
    std::string (*run)(const std::string& args, DeviceEvents& events);
};

// Splits "NAME WORD" at the last space: device names may contain spaces.
bool SplitLast(const std::string& args, std::string& name, std::string& last) {
    // "DS 520 USB 12" gives name "DS 520 USB" and last word "12". A leading space would leave the
    // name empty, and a trailing space leaves the last word empty; both are rejected.
    size_t space = args.find_last_of(' ');
    if (space == std::string::npos || space == 0) return false;
    name = args.substr(0, space);
    last = args.substr(space + 1);
    return !last.empty();
}

std::string Unknown(const std::string& name) { return "no device named '" + name + "'"; }

// The whole argument text is parsed as JSON. Unparsable text yields a null object, which
// ParseDevice rejects. The arrival is announced only after the registry accepted the name as new.
std::string Plug(const std::string& args, DeviceEvents& events) {
    JsonPtr object = ParseJson(args);
    DeviceConfig device;
    std::string error;
    if (!ParseDevice(object.get(), device, error)) return error;
    if (!Registry().Plug(device))
        return "a device named '" + device.name + "' is already plugged in";
    events.Arrived(device);
    return {};
}

// The whole argument text, spaces included, is the device name.
std::string Unplug(const std::string& name, DeviceEvents& events) {
    DeviceConfig removed;
    if (!Registry().Unplug(name, removed)) return Unknown(name);
    events.Left(removed);
    return {};
}

std::string Paper(const std::string& args, DeviceEvents&) {
    std::string name, count;
    if (!SplitLast(args, name, count)) return "usage: paper NAME SHEETS";
    char* end = nullptr;
    // strtol stops at the first non-digit, so "12x" leaves end on 'x' and is rejected. Counts
    // outside 0 to 100000 are refused before the int cast.
    long sheets = std::strtol(count.c_str(), &end, 10);
    if (*end || sheets < 0 || sheets > 100000) return "sheet count must be 0 to 100000";
    return Registry().LoadPaper(name, static_cast<int>(sheets)) ? "" : Unknown(name);
}

std::string Empty(const std::string& name, DeviceEvents&) {
    return Registry().EmptyFeeder(name) ? "" : Unknown(name);
}

std::string Jam(const std::string& name, DeviceEvents&) {
    return Registry().ArmFault(name, FaultKind::Jam) ? "" : Unknown(name);
}

std::string DoubleFeed(const std::string& name, DeviceEvents&) {
    return Registry().ArmFault(name, FaultKind::DoubleFeed) ? "" : Unknown(name);
}

std::string Cover(const std::string& args, DeviceEvents&) {
    std::string name, state;
    if (!SplitLast(args, name, state) || (state != "open" && state != "closed"))
        return "usage: cover NAME open|closed";
    return Registry().SetCover(name, state == "open") ? "" : Unknown(name);
}

// Back to the configured devices: every device present leaves, the
// configured ones arrive with full feeders.
std::string Reset(const std::string&, DeviceEvents& events) {
    // Every present device is unplugged and reported as left before the registry receives the
    // configured list. Arrivals are then announced from the registry's new contents.
    for (const PresentDevice& device : Registry().Present(false)) {
        DeviceConfig removed;
        if (Registry().Unplug(device.config.name, removed)) events.Left(removed);
    }
    Registry().Reset(LoadConfiguredDevices());
    for (const PresentDevice& device : Registry().Present(false)) events.Arrived(device.config);
    return {};
}

constexpr Command kCommands[] = {
    {"plug", "plug {device json}", Plug},
    {"unplug", "unplug NAME", Unplug},
    {"paper", "paper NAME SHEETS", Paper},
    {"empty", "empty NAME", Empty},
    {"jam", "jam NAME", Jam},
    {"doublefeed", "doublefeed NAME", DoubleFeed},
    {"cover", "cover NAME open|closed", Cover},
    {"reset", "reset", Reset},
};

}  // namespace

std::string RunControlCommand(const std::string& line, DeviceEvents& events) {
    // The command word runs up to the first space and the rest is passed on as arguments. A bare
    // "reset" gets empty arguments.
    size_t space = line.find(' ');
    std::string name = line.substr(0, space);
    std::string args = space == std::string::npos ? std::string() : line.substr(space + 1);
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        Log(1, "control: %s", line.c_str());
        std::string error = command.run(args, events);
        // Handlers return an empty reason on success, which becomes the "ok" reply.
        return error.empty() ? "ok" : "error " + error;
    }
    // An unknown word gets every usage, each followed by ';'. The last ';' is popped, giving
    // "error unknown command; commands: plug {device json}; ... reset".
    std::string usage = "error unknown command; commands:";
    for (const Command& command : kCommands) usage += std::string(" ") + command.usage + ";";
    usage.pop_back();
    return usage;
}

}  // namespace vscanner
