// The system's SANE library (its dll meta-backend and every backend it
// loads), loaded into a link-map namespace of its own. Our own SANE backend
// exports the same sane_* names and may be loaded in this process (scanhost
// links it; a SANE front end loads it through its dll): in a separate
// namespace neither can resolve to the other, and a front end's own SANE
// instance is never shared or re-initialised.
//
// SANE is not thread-safe: every call below but read and cancel is made
// holding a SaneGate. read runs only on the scan thread of its handle; cancel
// may come from any thread, as SANE allows. A thread prepares itself before
// its first SANE call (the gate does it): the namespace's own C library sets
// up its per-thread locale data only for the thread that loaded it, and
// SANE's configuration reader needs it.
#pragma once

#include <sane/sane.h>

#include <mutex>
#include <string>

namespace sanebridge {

struct SaneCalls {
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback);
    void (*exit)(void);
    SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool);
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*);
    void (*close)(SANE_Handle);
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int);
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*);
    SANE_Status (*start)(SANE_Handle);
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
    void (*cancel)(SANE_Handle);
    SANE_Status (*set_io_mode)(SANE_Handle, SANE_Bool);
    void (*prepare_thread)(void);  // the namespace's C library's per-thread set-up
};

// The loaded library's calls, or null (with the reason) when it cannot be
// loaded. Loaded once and kept for the life of the process: backends leave
// threads and handlers behind that must keep their code.
const SaneCalls* SystemSane(std::string& error);

// Readies the calling thread for SANE calls (once per thread).
void PrepareThread(const SaneCalls& calls);

// Holds the one lock of all SANE calls and readies the thread for them.
class SaneGate {
  public:
    explicit SaneGate(const SaneCalls& calls);
    SaneGate(const SaneGate&) = delete;
    SaneGate& operator=(const SaneGate&) = delete;

  private:
    std::lock_guard<std::mutex> guard_;
};

// True when this library itself sits in a namespace other than the
// process's base one: it was loaded beneath another bridge, through our own
// backend listed in the system SANE's configuration.
bool LoadedBeneathABridge();

}  // namespace sanebridge
