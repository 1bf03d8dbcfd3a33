/*
 * Polls the hooks in 10 ms steps until pages are queued, the scan finishes or is cancelled, or the
 * timeout runs out. Pages already queued return at once, without a step.
 */
#include "wait_loop.h"

namespace jzsane::face {

int wait_for_images(int timeout_ms, wait_hooks& hooks) {
    int count = hooks.image_count();
    if (count > 0) return count;
    for (;;) {
        hooks.step();
        const int event = hooks.next_event();
        count = hooks.image_count();
        if (event == kEventCancelScan) hooks.stop_scan();
        if (event == kEventFinished || event == kEventSettingsOk || event == kEventCancelScan) {
            hooks.close_windows();
            return count;
        }
        if (timeout_ms != -1) {
            // Each step costs 10 ms. A timeout of 25 becomes 15, then 5, and returns on the third
            // step.
            if (timeout_ms < 11) return count;
            timeout_ms -= 10;
        }
        if (count > 0) return count;
    }
}

}  // namespace jzsane::face
