// Delivers driver events to the host's callback, one at a time: a mutex is
// held for the whole delivery, so events from the monitor and scan threads
// never overlap. The host's callback must not call jz_scanner_initialize or
// jz_scanner_uninitialize.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "scanner.h"

namespace vscanner {

class EventSink {
  public:
    void SetCallback(jz_scanner_callback callback);
    // The callback's answer, or `unanswered` when no callback is set.
    int Deliver(SCANNERHANDLE handle, int event, void* data, unsigned int* len, int unanswered = 0);
    // Text events; `flag` is what ERROR and SCAN_FINISHED carry behind len.
    int Text(SCANNERHANDLE handle, int event, const std::string& text, unsigned int flag = 0);
    // DEVICE_ARRIVED / DEVICE_LEFT with the device's texts.
    int Device(int event, const std::string& name, const std::string& vendor,
               const std::string& model, const std::string& type);
    // Whether the calling thread is inside a delivery: the host called back
    // into the driver from its callback, so waiting there for another
    // delivery would wait for itself.
    static bool InDelivery();

  private:
    std::mutex lock_;
    jz_scanner_callback callback_ = nullptr;
};

}  // namespace vscanner
