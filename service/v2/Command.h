// What a command handler gets, and the reply envelope every handler sends:
// func, iden (when the request had a string iden), ret, the result members
// (only when ret is 0), err_info (only when ret is not 0).
//
// A handler never sees the connection: it replies through the sink and finds
// the client's session and everything else through the manager, so commands
// run the same in unit tests and fuzzing as behind a socket.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/util/Json.h"

namespace ver_2 {

class ManagerV2;

// How an image tool command names its images: by index in the current batch,
// by local path, or inline as data URLs; the key it reads them from, and
// whether that key holds a list. kNone for every other command.
enum class InputForm { kNone, kIndex, kPath, kDataUrl };

struct ToolInput {
    InputForm form = InputForm::kNone;
    const char* key = nullptr;
    bool list = false;
};

// What a command needs of the device layer, so that a failure can name the
// need that was not met.
enum class Needs {
    kNothing,
    kFreeBackend,  // not initialised yet (init_device)
    kBackend,      // initialised
    kFreeDevice,   // initialised, no device open (open_device)
    kDevice,       // a device open
    kIdleDevice,   // a device open and not scanning
};

// The reason a failure of the command names when no need was unmet.
enum class Failure { kFailed, kFileError };

// How the device layer stood when the command arrived, and whether the client
// wants reasons with failures.
struct CommandState {
    bool initialised = false;
    bool device_open = false;
    bool scanning = false;
    bool error_reason = false;
};

class ReplySink {
  public:
    virtual ~ReplySink() = default;
    // Sends one reply text; false when it could not be sent.
    virtual bool SendText(const char* text, size_t len) = 0;
};

struct CommandContext {
    ReplySink& reply;
    ManagerV2& manager;
    const cJSON* request;
    std::string func;
    std::optional<std::string> iden;
    ToolInput input = {};
    Needs needs = Needs::kNothing;
    Failure failure = Failure::kFailed;
    CommandState state = {};
    // Set by a handler that refuses a request member: its key.
    std::string bad_key = {};
};

// The machine-readable reason of a failure with error text err (system code
// page): "bad_parameter", "not_initialised", "no_device", "busy", "scanning",
// "file_error" or "failed".
const char* FailureReason(const CommandContext& ctx, const std::string& err);

// err is in the system code page and converted to UTF-8 here.
void SendReply(const CommandContext& ctx, int ret, JsonPtr results, const std::string& err);
void SendReply(const CommandContext& ctx, int ret, const std::string& err);
// Replies 0 with one result member, key: the data URL of the file at path,
// encoded straight into the text sent. False, with nothing sent, when the file
// cannot be encoded.
bool SendDataUrlReply(const CommandContext& ctx, const char* key, const std::string& path);
// Replies 0 with one result member, key: an array whose elements fill appends
// to the text sent, printed as cJSON prints them there (objects' members three
// tabs in, elements separated by ", ").
void SendArrayReply(const CommandContext& ctx, const char* key,
                    const std::function<void(std::string*)>& fill);

// An event object: func, then iden when one is given; the caller adds its keys.
JsonPtr NewEvent(const char* func, const std::optional<std::string>& iden);

}  // namespace ver_2
