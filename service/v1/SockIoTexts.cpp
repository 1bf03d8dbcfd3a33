/*
 * Writes and reads the socket.io texts: the engine.io open packet, and "42" event packets for
 * notices and pages. It also parses an incoming "42" event into its name and optional scan
 * options. Every text value is JSON-escaped inside quotes.
 */
#include "v1/SockIoTexts.h"

#include <cstring>

#include "core/util/Json.h"
#include "v1/ManagerV1.h"

namespace ver_1 {

namespace {

std::string Quoted(const std::string& text) { return "\"" + JsonEscape(text) + "\""; }

// The scan options are read by position, as the clients in the field write
// them: "imageName" must be the first member, "isInsert" the one after it.
void ReadScanOptions(const cJSON* data, SocketIoEvent* event) {
    // Options are read by position: {"isInsert":true,"imageName":"a"} sets neither, because the
    // first member is not imageName.
    const cJSON* first = cJSON_IsObject(data) ? data->child : nullptr;
    if (!first || !first->string || strcmp(first->string, "imageName") != 0 ||
        !cJSON_IsString(first) || !first->valuestring)
        return;
    event->insert_before = first->valuestring;
    const cJSON* next = first->next;
    if (next && next->string && strcmp(next->string, "isInsert") == 0)
        event->insert = cJSON_IsTrue(next);
}

}  // namespace

std::string OpenPacket(const std::string& sid) {
    return "0{\"sid\":" + Quoted(sid) +
           ",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,\"pingTimeout\":60000}";
}

std::optional<std::string> NoticeText(int code, const std::string& text) {
    // A code with no text shape gives nullopt, so nothing is sent; kLegacyWorking ignores its
    // text.
    switch (code) {
        case kLegacyDeviceArrived:
            return "42[\"success\", " + Quoted(text) + "]";
        case kLegacyWorking:
            return std::string("42[\"event\", \"......\"]");
        case kLegacyScanFinished:
            return "42[\"result\", {\"code\":204, \"msg\":" + Quoted(text) + "}]";
        case kLegacyError:
            return "42[\"error\", " + Quoted(text) + "]";
        default:
            return std::nullopt;
    }
}

std::string ImageText(const std::string& name, const std::string& data_url) {
    return "42[\"image\", {\"code\":201, \"imageName\":" + Quoted(name) +
           ", \"image\":" + Quoted(data_url) + "}]";
}

std::optional<SocketIoEvent> ReadSocketIoEvent(const std::string& message) {
    size_t bracket = message.find('[');
    // "42" must come directly before the first '[': "42[..." is read, while "42/ns,[..." or
    // "2[..." is refused.
    if (bracket == std::string::npos || message.compare(0, bracket, "42") != 0) return std::nullopt;
    JsonPtr array = ParseJsonKeepingNul(std::string_view(message).substr(bracket));
    if (!cJSON_IsArray(array.get())) return std::nullopt;
    const cJSON* name = cJSON_GetArrayItem(array.get(), 0);
    if (!cJSON_IsString(name) || !name->valuestring) return std::nullopt;
    SocketIoEvent event{name->valuestring};
    const cJSON* data = cJSON_GetArrayItem(array.get(), 1);
    // An event with no second element carries only its name, with insert_before empty and insert
    // false.
    if (!data) return event;
    // The data may be an object or a string holding JSON. An unparsable string leaves only the
    // name; any other type rejects the whole event.
    if (cJSON_IsString(data) && data->valuestring) {
        JsonPtr parsed = ParseJsonKeepingNul(data->valuestring);
        ReadScanOptions(parsed.get(), &event);
    } else if (cJSON_IsObject(data)) {
        ReadScanOptions(data, &event);
    } else {
        return std::nullopt;
    }
    return event;
}

}  // namespace ver_1
