// The wait for pages: returns as soon as pages are queued, the scan ends, the
// host's cancel arrives or the time is up, checking once per 10 ms step.
#pragma once

namespace jzsane::face {

inline constexpr int kEventWorking = 8;
// A sheet went through the feeder; only the progress window counts it.
inline constexpr int kEventSheet = 9;
inline constexpr int kEventFinished = 11;
inline constexpr int kEventCancelScan = 4096;
inline constexpr int kEventSettingsOk = 4097;
inline constexpr int kEventSettingsScan = 4098;

class wait_hooks {
  public:
    virtual int image_count() = 0;
    virtual int next_event() = 0;
    // One step: window messages, then 10 ms of sleep.
    virtual void step() = 0;
    virtual void stop_scan() = 0;
    virtual void close_windows() = 0;

  protected:
    ~wait_hooks() = default;
};

// timeout_ms -1 waits without limit. The number of queued pages.
int wait_for_images(int timeout_ms, wait_hooks& hooks);

}  // namespace jzsane::face
