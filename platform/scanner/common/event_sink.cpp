/*
 * Serializes event delivery to the host's callback with one mutex held while the callback runs,
 * and marks the delivering thread in a thread-local flag. Text and Device build an event's payload
 * and length and hand them to Deliver.
 */
#include "event_sink.h"

#include <utility>

#include "driver_log.h"

namespace vscanner {
namespace {

thread_local bool t_delivering = false;

}  // namespace

bool EventSink::InDelivery() { return t_delivering; }

void EventSink::SetCallback(jz_scanner_callback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = callback;
}

int EventSink::Deliver(SCANNERHANDLE handle, int event, void* data, unsigned int* len,
                       int unanswered) {
    std::lock_guard<std::mutex> guard(lock_);
    Log(0, "event %d for handle %p", event, handle);
    if (!callback_) return unanswered;
    // The flag is set only around the callback itself, so InDelivery is true just while the host's
    // code runs on this thread.
    const bool outer = std::exchange(t_delivering, true);
    const int answer = callback_(handle, event, data, len, nullptr);
    t_delivering = outer;
    return answer;
}

int EventSink::Text(SCANNERHANDLE handle, int event, const std::string& text, unsigned int flag) {
    // ERROR and SCAN_FINISHED carry the flag behind len instead of the text length; e.g. a
    // 5-character STATUS text sends 5.
    unsigned int value =
        (event == JZ_SCANNER_EVENT_ERROR || event == JZ_SCANNER_EVENT_SCAN_FINISHED)
            ? flag
            : static_cast<unsigned int>(text.size());
    Log(1, "event %d: %s", event, text.c_str());
    return Deliver(handle, event, const_cast<char*>(text.c_str()), &value);
}

int EventSink::Device(int event, const std::string& name, const std::string& vendor,
                      const std::string& model, const std::string& type) {
    // The record only points into the caller's strings, so it is valid only until this call
    // returns.
    jz_scanner_device_event record{name.c_str(), vendor.c_str(), model.c_str(), type.c_str()};
    unsigned int size = sizeof record;
    Log(1, "device %s: %s", event == JZ_SCANNER_EVENT_DEVICE_ARRIVED ? "arrived" : "left",
        name.c_str());
    return Deliver(nullptr, event, &record, &size);
}

}  // namespace vscanner
