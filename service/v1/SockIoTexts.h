// The engine.io / socket.io texts the channel sends (engine.io protocol 3,
// socket.io protocol 4: "0" open, "40" connect, "2"/"3" ping/pong, "42"
// event with a JSON array). Inserted texts are JSON-escaped and never cut.
#pragma once

#include <optional>
#include <string>

namespace ver_1 {

inline constexpr char kSocketIoConnect[] = "40";
inline constexpr char kScanErrorText[] = "42[\"error\", \"scan error\"]";
inline constexpr char kStopSuccessText[] = "42[\"success\", \"stop scan success!\"]";

// The engine.io open packet with this session identifier.
std::string OpenPacket(const std::string& sid);
// The event text of a manager notice; none for notices the client is not told.
std::optional<std::string> NoticeText(int code, const std::string& text);
// A scanned page with its JPEG data URL.
std::string ImageText(const std::string& name, const std::string& data_url);

// A "scan" or "stop" request read from a "42" message.
struct SocketIoEvent {
    std::string name;
    std::string insert_before;  // "scan" only
    bool insert = false;
};

// Reads a client message. None when it is no "42" event, its array does not
// parse, its first element is not a string, or its second element is neither
// a string holding JSON nor an object.
std::optional<SocketIoEvent> ReadSocketIoEvent(const std::string& message);

}  // namespace ver_1
