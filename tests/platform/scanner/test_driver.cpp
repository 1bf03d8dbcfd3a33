/*
 * Scripted tests drive the scanner driver through its real C interface and a control socket, and
 * this code supplies their shared tools. A global object writes the test device file into a fresh
 * temporary folder and sets the driver's environment variables before any test runs. The driver
 * reports every event to one process-wide recorder, which keeps copies under a mutex and wakes
 * threads waiting for a given event code. Small helpers send one line to the control socket, open
 * devices, and find options by title through the driver's size-then-data parameter calls.
 */
#include "test_driver.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace vscanner_test {
namespace {

// The six devices of the test file, written out by the environment object below; their names match
// the constants in the header, and "reset" returns the devices to this state.
constexpr const char* kDevices = R"([
  {"name": "Test Scanner A", "vendor": "JZ Imaging", "model": "DS-100", "type": "sheetfed scanner",
   "vid": 12402, "pid": 256, "speed": 0, "paper": 10, "reload": true,
   "source": {"kind": "generated", "paper": "A5"}},
  {"name": "Locked Scanner", "vid": 12402, "pid": 257, "speed": 0,
   "auth": {"user": "alice", "password": "secret"}, "locked": ["分辨率"]},
  {"name": "Network Scanner", "vid": 12402, "pid": 258, "network": true},
  {"name": "Blank Backs", "vid": 12402, "pid": 259, "speed": 0, "paper": 2,
   "source": {"paper": "A6", "blank_backs": true}, "defaults": {"分辨率": 100}},
  {"name": "Rotated Pages", "vid": 12402, "pid": 260, "speed": 0, "paper": 1,
   "source": {"paper": "A6", "rotate": 90}, "defaults": {"分辨率": 100, "扫描页面": "单面"}},
  {"name": "Slow Scanner", "vid": 12402, "pid": 261, "speed": 120, "paper": 20,
   "source": {"paper": "A6"}, "defaults": {"分辨率": 100}}
])";

// Points the driver at the test device file and control socket before any test runs.
struct Environment {
    // Runs during static initialisation, before main, so the variables are already set when a
    // fixture first initialises the driver; mkdtemp replaces the XXXXXX with a unique suffix, and
    // the run aborts if it cannot.
    Environment() {
        char folder[] = "/tmp/vscanner-test-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        std::string devices = std::string(folder) + "/devices.json";
        std::ofstream(devices) << kDevices;
        setenv("SCANHOST_VSCANNER_DEVICES", devices.c_str(), 1);
        setenv("SCANHOST_VSCANNER_CONTROL", (std::string(folder) + "/control.sock").c_str(), 1);
        setenv("SCANHOST_VSCANNER_LOG", (std::string(folder) + "/driver.log").c_str(), 1);
    }
} environment;

// Folds each byte into a 64-bit value with xor then multiply, wrapping on overflow, so that tests
// can compare image content after the data pointer is dropped.
uint64_t Checksum(const uint8_t* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

}  // namespace

// A function-local static, so both the driver's threads and the tests reach one object, created on
// first use.
Recorder& Recorder::Instance() {
    static Recorder recorder;
    return recorder;
}

// Called on driver threads. It builds the record outside the lock and takes the lock only to
// append it and wake waiters. The asynchronous-IO query is not recorded; it just returns the
// answer last set by Clear.
int Recorder::Callback(SCANNERHANDLE handle, int event, void* data, unsigned int* len, void*) {
    Recorder& self = Instance();
    if (event == JZ_SCANNER_EVENT_SUPPORT_ASYNC_IO) {
        std::lock_guard<std::mutex> guard(self.lock_);
        return self.async_answer_;
    }
    Event record;
    record.code = event;
    record.handle = handle;
    switch (event) {
        case JZ_SCANNER_EVENT_DEVICE_ARRIVED:
        case JZ_SCANNER_EVENT_DEVICE_LEFT:
            record.text = static_cast<jz_scanner_device_event*>(data)->name;
            break;
        case JZ_SCANNER_EVENT_IMAGE_OK: {
            auto* image = static_cast<jz_scanner_image*>(data);
            // The image is hashed over lines times bytes_per_line while its buffer is still in
            // hand, and the copy's pointer is then cleared so no Event keeps it.
            record.image = *image;
            record.checksum =
                Checksum(image->data, static_cast<size_t>(image->lines) * image->bytes_per_line);
            record.image.data = nullptr;
            break;
        }
        default:
            // Any other event is read as an optional C string plus the value behind len, and an
            // absent pointer gives an empty text or a zero flag.
            record.text = data ? static_cast<const char*>(data) : "";
            record.flag = len ? *len : 0;
    }
    std::lock_guard<std::mutex> guard(self.lock_);
    self.events_.push_back(record);
    self.changed_.notify_all();
    return 0;
}

// Also sets the asynchronous-IO answer, which resets to 0 when called with no argument.
void Recorder::Clear(int async_answer) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
    async_answer_ = async_answer;
}

std::vector<Event> Recorder::Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

// Filters a locked snapshot, so events recorded meanwhile by the driver cannot change the result.
std::vector<Event> Recorder::Of(int code) {
    std::vector<Event> out;
    for (const Event& event : Events())
        if (event.code == code) out.push_back(event);
    return out;
}

// Counts over every event since the last Clear, so a code recorded before the call already counts;
// the predicate form also absorbs spurious wake-ups, and the result is false only on timeout.
bool Recorder::WaitFor(int code, int count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] {
        int seen = 0;
        for (const Event& event : events_) seen += event.code == code;
        return seen >= count;
    });
}

// One connection per command. The address is zero-filled and strncpy stops one byte short, so the
// path stays terminated. A failed connect yields a reply starting with "error", like a rejected
// command.
std::string Control(const std::string& line) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, std::getenv("SCANHOST_VSCANNER_CONTROL"),
                 sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return "error connect";
    }
    std::string request = line + "\n";
    // MSG_NOSIGNAL makes a closed peer fail the send instead of raising SIGPIPE.
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string reply;
    char c;
    while (recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
    close(fd);
    return reply;
}

SCANNERHANDLE OpenDevice(const char* name) {
    SCANNERHANDLE handle = nullptr;
    char resource[128] = {};
    EXPECT_EQ(jz_scanner_open(&handle, name, 0, nullptr, nullptr, nullptr, resource), JZ_SCANNER_OK)
        << name;
    return handle;
}

// The first call, with a null buffer, must report the needed length as INSUFFICIENT_MEMORY; any
// other result gives an empty string. The four spare zero bytes and c_str() cut the text at its
// first NUL.
std::string OptionJson(SCANNERHANDLE handle, int option) {
    unsigned int len = 0;
    if (jz_scanner_get_parameter(handle, option, nullptr, &len) !=
        JZ_SCANNER_ERR_INSUFFICIENT_MEMORY)
        return {};
    std::string text(len + 4, '\0');
    if (jz_scanner_get_parameter(handle, option, text.data(), &len) != JZ_SCANNER_OK) return {};
    return text.c_str();
}

// Option 0 with a null buffer reports the option count, so titles are searched from 1 up to count
// minus 1; a missing title yields 0, which the Set helpers then pass straight to the driver.
int OptionNumber(SCANNERHANDLE handle, const char* title) {
    unsigned int count = 0;
    jz_scanner_get_parameter(handle, 0, nullptr, &count);
    for (int n = 1; n < static_cast<int>(count); ++n) {
        cJSON* json = cJSON_Parse(OptionJson(handle, n).c_str());
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(json, "title");
        bool match = cJSON_IsString(item) && std::strcmp(item->valuestring, title) == 0;
        cJSON_Delete(json);
        if (match) return n;
    }
    return 0;
}

// The value is sent as a zero-filled 64-byte block, so text longer than 63 bytes is cut off and
// the full 64 bytes are always passed as the length.
int SetText(SCANNERHANDLE handle, const char* title, const char* value) {
    char buffer[64] = {};
    std::strncpy(buffer, value, sizeof buffer - 1);
    return jz_scanner_set_parameter(handle, OptionNumber(handle, title), buffer, sizeof buffer);
}

// Passes the 32-bit value by address with a length of 4 bytes.
int SetInt(SCANNERHANDLE handle, const char* title, int32_t value) {
    return jz_scanner_set_parameter(handle, OptionNumber(handle, title), &value, sizeof value);
}

}  // namespace vscanner_test

// Fontconfig keeps one configuration block for the life of the process; the
// leak checker of sanitizer builds would otherwise report it at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
